/*
 * Holds the start, reset and header side of one range's connection: header lines go from curl into
 * the job's response, and a non-zero result from addLine becomes the job's status.
 */
#include "engine/transfer/range_job.h"

RangeJob::RangeJob(DownloadTransfer &owner, ByteRange *worker, int number)
    : owner(owner),
      worker(worker),
      number(number),
      easy(curl_easy_init()),
      chunk(std::make_unique<char[]>(rangeChunkSize))
{
}

// failures, retryAt, refused, overlap and requestedEnd are left as they are, so they outlive the
// attempt.
void RangeJob::resetAttempt()
{
    fill = 0;
    status = 0;
    response.clear();
    validated = false;
    reachedEnd = false;
    answerEnd.reset();
    decoder.reset();
    bodyPos = 0;
    discardUntil = 0;
    verifyUntil = 0;
    attemptWritten = 0;
    failure.reset();
    errorBuffer[0] = 0;
}

size_t RangeJob::onHeader(char *data, size_t size, size_t count, void *user)
{
    auto *job = static_cast<RangeJob *>(user);
    const size_t length = size * count;
    if (const int status = job->response.addLine(QByteArrayView(data, qsizetype(length))); status != 0)
        job->status = status;
    // curl aborts the transfer when the callback returns any other length.
    return length;
}
