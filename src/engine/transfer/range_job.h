#pragma once

#include "engine/net/content_decoder.h"
#include "engine/net/curl_profile.h"
#include "engine/net/response_headers.h"
#include "engine/transfer/byte_range.h"
#include "engine/transfer/task_error.h"

#include <chrono>
#include <memory>
#include <optional>

class DownloadTransfer;

// Data is written in whole chunks of this size at the range's position; only the last
// chunk of a body may be shorter.
inline constexpr qsizetype rangeChunkSize = 65536;

// One range worker's connection, and what the response it reads has shown so far.
struct RangeJob final
{
    using Clock = std::chrono::steady_clock;

    RangeJob(DownloadTransfer &owner, ByteRange *worker, int number);
    Q_DISABLE_COPY_MOVE(RangeJob)

    // Forgets the last attempt before a new request.
    void resetAttempt();
    // curl's header callback; user is the job.
    static size_t onHeader(char *data, size_t size, size_t count, void *user);

    DownloadTransfer &owner;
    ByteRange *worker;
    int number;
    CurlEasy easy;
    CurlSlist headers;
    std::unique_ptr<char[]> chunk; // the 64 KiB being gathered for one write
    qsizetype fill = 0;
    // Bytes gathered before a write: a chunk, or less when curl hands over smaller pieces
    // (under a rate limit), so that what is written keeps up with what is received.
    qsizetype piece = rangeChunkSize;

    int status = 0;
    ResponseHeaders response; // of the last response of a redirect chain
    bool validated = false;
    bool reachedEnd = false;
    quint64 requestedEnd = 0;
    std::optional<quint64> answerEnd;        // the last byte a partial answer announced
    std::unique_ptr<ContentDecoder> decoder; // a body in a coding nobody asked for
    quint64 bodyPos = 0;                     // file offset of the next body byte to compare
    quint64 discardUntil = 0;                // body bytes before this offset were not asked for
    quint64 verifyUntil = 0;                 // body bytes before this offset are compared with the disk, not written
    quint64 overlap = 0;                     // bytes before the position still to compare with the server's
    quint64 attemptWritten = 0;
    int failures = 0;
    bool refused = false; // refused for good while the lead streams: the lead takes the range over
    bool inMulti = false;
    bool connectionOpen = false; // the last attempt ended cleanly and left its connection open in the pool
    std::optional<Clock::time_point> retryAt;
    std::optional<TaskError> failure;
    char errorBuffer[CURL_ERROR_SIZE] = {};
};
