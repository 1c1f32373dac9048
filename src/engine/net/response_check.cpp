#include "engine/net/response_check.h"

ResponseCheck::Result ResponseCheck::partial(const std::optional<ContentRange> &range, const Request &request)
{
    if (!range)
        return {Verdict::NoRange};
    // The total after "/" tells whether the file on the server is still the one planned for.
    if (sizeDiffers(range->total, request))
        return {Verdict::Changed};
    // An answer that starts earlier than asked is used from where it was asked; one that
    // starts later leaves a gap nothing fills.
    if (range->first > request.asked || range->last < request.asked)
        return {Verdict::Misplaced};
    return {Verdict::Use, range->first, range->last};
}

ResponseCheck::Result ResponseCheck::whole(const std::optional<QByteArray> &contentLength, const Request &request)
{
    if (!request.decoding && request.sizeKnown && contentLength && contentLength->toULongLong() != request.fileSize)
        return {Verdict::Changed};
    // The whole file from byte 0: usable for a range at 0, or when this is the only
    // connection; the bytes already on the disk are compared on the way.
    if (request.asked == 0 || request.oneConnection)
        return {Verdict::Use, 0, std::nullopt};
    return {Verdict::RangeIgnored};
}

bool ResponseCheck::sizeDiffers(const std::optional<quint64> &total, const Request &request)
{
    return request.sizeKnown && total && *total != request.fileSize;
}
