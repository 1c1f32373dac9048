/*
 * Keeps a response's validators, offers one for a range request and compares them with those of a
 * later response. A missing header is stored as an empty value, which proves nothing either way.
 */
#include "engine/net/remote_validator.h"

#include "engine/net/response_headers.h"

namespace {

// The opaque tag, without the weak marker.
QByteArray opaqueTag(const QByteArray &etag)
{
    return etag.startsWith("W/") ? etag.mid(2) : etag;
}

} // namespace

RemoteValidator RemoteValidator::fromHeaders(const ResponseHeaders &headers)
{
    return {headers.value("etag").value_or(QByteArray()), headers.value("last-modified").value_or(QByteArray())};
}

QByteArray RemoteValidator::ifRange() const
{
    // A weak ETag may not be used for ranges.
    if (!etag.isEmpty() && !etag.startsWith("W/"))
        return etag;
    return lastModified;
}

bool RemoteValidator::contradicts(const RemoteValidator &seen) const
{
    const bool bothDates = !lastModified.isEmpty() && !seen.lastModified.isEmpty();
    if (bothDates && lastModified != seen.lastModified)
        return true;
    // Tags decide only when a date is missing on either side. The weak marker is ignored here, so
    // W/"a" and "a" agree.
    const bool bothTags = !etag.isEmpty() && !seen.etag.isEmpty();
    return bothTags && opaqueTag(etag) != opaqueTag(seen.etag) && !bothDates;
}
