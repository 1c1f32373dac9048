#pragma once

#include <QByteArray>

class ResponseHeaders;

// What lets a later request prove it still gets the same file: the server's ETag and
// Last-Modified as they were when the download was planned.
struct RemoteValidator
{
    QByteArray etag;
    QByteArray lastModified;

    static RemoteValidator fromHeaders(const ResponseHeaders &headers);
    bool isEmpty() const { return etag.isEmpty() && lastModified.isEmpty(); }
    // The If-Range value: the strong ETag, else Last-Modified; empty when there is neither.
    QByteArray ifRange() const;
    // True when a response's validators show another file than this one. A differing ETag
    // beside an equal Last-Modified is not taken as a change: some server farms give one
    // file another ETag on every machine.
    bool contradicts(const RemoteValidator &seen) const;
    friend bool operator==(const RemoteValidator &, const RemoteValidator &) = default;
};
