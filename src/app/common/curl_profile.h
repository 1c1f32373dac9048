#pragma once

#include "app/common/request_profile.h"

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

// The request headers as curl wants them, with extra "name: value" lines.
CurlSlist buildHeaderList(const HeaderList &headers, const QByteArrayList &extraLines = {});

// The options every request of the profile shares: HTTP/1.1 over http or https only,
// verified certificates, the given proxy (none means direct, and no environment variable
// changes the route), and the time-out as connect time plus idle time, never a whole-transfer limit.
void applyRequestProfile(CURL *easy, const std::optional<QString> &proxy, bool verify,
                         std::chrono::milliseconds timeout, bool followRedirects = true);
