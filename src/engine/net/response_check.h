#pragma once

#include "engine/net/content_range.h"

#include <QByteArray>

#include <optional>

// Whether an answer with content is usable for the range asked for, and from where.
class ResponseCheck
{
public:
    enum class Verdict {
        Use,          // the body goes on from bodyPos
        Changed,      // the server tells another size: the file changed
        NoRange,      // a partial answer without a usable Content-Range
        Misplaced,    // a partial answer that starts after the byte asked for, or ends before it
        RangeIgnored, // the whole file where a range not at byte 0 was asked for
    };
    // What was asked and planned.
    struct Request
    {
        quint64 fileSize = 0;
        bool sizeKnown = false;
        quint64 asked = 0;          // the first byte asked for
        bool oneConnection = false; // the only connection: a whole file is welcome
        bool decoding = false;      // the body comes coded: its length is not the file's
    };
    struct Result
    {
        Verdict verdict = Verdict::Use;
        quint64 bodyPos = 0;                             // the file position of the body's first byte
        std::optional<quint64> answerEnd = std::nullopt; // the last byte a partial answer carries
    };

    // A 206 answer with this Content-Range.
    static Result partial(const std::optional<ContentRange> &range, const Request &request);
    // A 200 answer with this Content-Length.
    static Result whole(const std::optional<QByteArray> &contentLength, const Request &request);
    // A size the server named (a 416's Content-Range) against the one planned.
    static bool sizeDiffers(const std::optional<quint64> &total, const Request &request);
};
