#pragma once

#include "engine/files/expected_digest.h"
#include "engine/net/request_profile.h"
#include "engine/transfer/download_timings.h"

#include <QString>

#include <optional>

class RateLimiter;

// The most connections one download opens, whatever it is asked for.
inline constexpr int maxConnections = 256;
// Ranges with more bytes left than this are halved for a connection that comes free.
inline constexpr quint64 defaultReassignThreshold = quint64(15) * 1024 * 1024;

// What one download is asked to do, fixed when its task is made: the one way settings reach
// the engine.
struct DownloadOptions
{
    // The download's identity: its progress file names it.
    QString url;
    // Where the bytes are asked for when not url (the address a browser ended at); the
    // session's credentials belong to its origin.
    QString source;
    // The file is "{folder}/{fileName}"; without a name the server's or the link's is used.
    QString folder;
    std::optional<QString> fileName;
    int connections = 8;
    // Proxy address ("scheme://host:port"), or none for a direct connection.
    std::optional<QString> proxy;
    // A browser's cookie, referer, user-agent…: they replace or add to the shared Headers on
    // the probe and every range request; kept in memory only.
    HeaderList sessionHeaders;
    // Give up after this many failed attempts in a row of one range; 0 retries forever
    // (transient failures only: a permanent one ends the task at once).
    int maxTries = 0;
    // On a fresh start, the first range asks for the rest of the file and takes over the ranges
    // the server refuses to further connections (a link that serves a set number of requests,
    // as links a browser downloads may be).
    bool firstRangeToEnd = false;
    // The digest the complete file must have: computed as the bytes are written, and a file
    // without it fails for good.
    std::optional<ExpectedDigest> expectedDigest;
    // Computes the file's SHA-256 as the bytes are written, also without an expected digest.
    // An expected digest of another algorithm is the one computed then.
    bool computeSha256 = false;
    quint64 reassignThreshold = defaultReassignThreshold;
};

// What the downloads of one program share.
struct DownloadContext
{
    DownloadTimings timings;
    // None: the program's one limiter, RateLimiter::shared().
    RateLimiter *rateLimiter = nullptr;
};
