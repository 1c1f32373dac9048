/*
 * Loads the trusted certificates into one OpenSSL store and has curl attach it to the TLS contexts
 * it creates. The constructor fills m_store or leaves it null, and apply() does nothing when it is
 * null. Handles keep a raw pointer to the store, so this object must outlive their transfers.
 */
#include "engine/net/certificate_store.h"

#include "engine/net/curl_profile.h"

#ifdef ORBALIN_OPENSSL_STORE
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#endif

#include <cstring>

CertificateStore::CertificateStore()
{
#ifdef ORBALIN_OPENSSL_STORE
    const curl_version_info_data *version = curl_version_info(CURLVERSION_NOW);
    // The callback casts curl's context to SSL_CTX, which holds only when curl itself runs on
    // OpenSSL.
    if (!version->ssl_version || std::strncmp(version->ssl_version, "OpenSSL", 7) != 0)
        return;
    const TrustedCertificates trust = trustedCertificates();
    X509_STORE *store = X509_STORE_new();
    if (!store)
        return;
    // An unreadable file leaves the store empty: every certificate then fails, none passes.
    if (!trust.file.isEmpty())
        X509_STORE_load_file(store, trust.file.constData());
    if (!trust.dir.isEmpty())
        X509_STORE_load_path(store, trust.dir.constData());
    m_store = store;
#endif
}

CertificateStore::~CertificateStore()
{
#ifdef ORBALIN_OPENSSL_STORE
    X509_STORE_free(static_cast<X509_STORE *>(m_store));
#endif
}

void CertificateStore::apply(CURL *easy) const
{
    if (!m_store)
        return;
    if (curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &CertificateStore::onSslContext) != CURLE_OK)
        return;
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, m_store);
    // curl reads no file itself then; the store comes with the context.
    curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
}

CURLcode CertificateStore::onSslContext(CURL *, void *context, void *store)
{
#ifdef ORBALIN_OPENSSL_STORE
    // set1 takes a reference of its own, so freeing a context leaves m_store alive for the next
    // connection.
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX *>(context), static_cast<X509_STORE *>(store));
#else
    Q_UNUSED(context);
    Q_UNUSED(store);
#endif
    return CURLE_OK;
}
