#pragma once

#include <QtGlobal>

#include <curl/curl.h>

// The trusted certificates, read once and handed to every TLS connection of a download.
// Otherwise each new connection reads and parses the whole bundle again (tens of
// milliseconds of CPU for the system's), which made many connections cost more than one.
// Where curl does not use OpenSSL this does nothing and curl reads the certificates itself.
class CertificateStore final
{
public:
    CertificateStore();
    ~CertificateStore();
    Q_DISABLE_COPY_MOVE(CertificateStore)

    // Makes the connection verify against this store; verification itself stays as set.
    void apply(CURL *easy) const;

private:
    static CURLcode onSslContext(CURL *easy, void *context, void *store);
    void *m_store = nullptr; // X509_STORE
};
