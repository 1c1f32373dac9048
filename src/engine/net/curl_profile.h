#pragma once

#include "engine/net/request_profile.h"

#include <QByteArrayList>
#include <QString>

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <optional>

// curl_global_init is not thread-safe; every user of curl calls this first.
void ensureCurlInitialised();

struct CurlSlistDeleter
{
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
using CurlSlist = std::unique_ptr<curl_slist, CurlSlistDeleter>;

struct CurlEasyDeleter
{
    void operator()(CURL *easy) const { curl_easy_cleanup(easy); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

// Certificates trusted instead of the system's: a PEM file (the command line's --cacert).
// Without it, SSL_CERT_FILE and SSL_CERT_DIR are honoured as other programs honour them.
// Set before the first request; verification itself is never turned off by any of these.
void setTrustedCertificates(const QString &caFile);

struct TrustedCertificates
{
    QByteArray file; // a PEM bundle
    QByteArray dir;  // a hashed folder of certificates
};
// What connections trust: the set file or the environment's, else curl's built-in bundle.
TrustedCertificates trustedCertificates();

// The request headers as curl wants them, with extra "name: value" lines.
CurlSlist buildHeaderList(const HeaderList &headers, const QByteArrayList &extraLines = {});

// The options every request of the profile shares: HTTP/1.1 over http or https only,
// redirects followed, verified certificates, the given proxy (none means direct, and no environment variable
// changes the route), and the time-out as connect time plus idle time, never a whole-transfer limit.
void applyRequestProfile(CURL *easy, const std::optional<QString> &proxy, std::chrono::milliseconds timeout);
