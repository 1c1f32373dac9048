#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// How one served path behaves. Every field defaults to a well-behaved server, so a test
// names only the fault it wants: TestHttpOptions{.ignoreRange = true}.
struct TestHttpOptions
{
    // Body bytes per second on the connection (token bucket, 10 ms ticks); 0 = unthrottled.
    qint64 throttle = 0;

    // Close the connection (FIN) after this many body bytes; -1 = never. Applies to the first
    // dropCount responses with a body, or to every one when dropCount is 0.
    qint64 dropAfter = -1;
    int dropCount = 0;
    // Once the last of the dropCount dropped responses has begun, the path serves this
    // content instead: a file replaced on the server between a cut and its retry.
    QByteArray contentAfterDrops;

    // Answer a ranged GET with 200 and the whole body, without Accept-Ranges.
    bool ignoreRange = false;

    // Stop sending after this many body bytes and keep the connection open; -1 = never.
    qint64 stallAfter = -1;

    // A 206 that promises its full length but sends shortBy bytes fewer, then closes cleanly.
    // Applies to the first shortCount 206 responses, or to every one when shortCount is 0.
    qint64 shortBy = 0;
    int shortCount = 0;

    // A 206 whose Content-Range (and body) starts this many bytes away from the asked start.
    qint64 rangeShift = 0;

    // 301/302/307 to location (sent as given, so relative forms are possible); 0 = no redirect.
    int redirectStatus = 0;
    QByteArray location;

    // No Content-Length, no Accept-Ranges: 200 with the whole body, then close.
    bool omitContentLength = false;

    // The first failCount requests of this path (of method failMethod only, when set) are
    // answered with failStatus.
    int failCount = 0;
    int failStatus = 503;
    QByteArray failMethod;

    // A link good for a set number of downloads: GETs beyond the first getsServed are answered
    // with goneStatus, HEAD always as usual; -1 = no limit.
    int getsServed = -1;
    int goneStatus = 410;

    // HEAD is answered with this status (405, 403, 501...) while GET works; 0 = normal HEAD.
    int headStatus = 0;

    // Added to every response of this path; a name given here replaces the default header.
    QList<QPair<QByteArray, QByteArray>> headers;

    // At most this many responses of this path in progress at once, as a server that caps
    // the connections of a client counts them; 0 = no cap. A request beyond the cap is
    // answered with capStatus (503, 429...) and, when capRetryAfter is set, that Retry-After
    // value; with capStatus 0 the connection is closed before any byte of an answer.
    int maxActive = 0;
    int capStatus = 503;
    QByteArray capRetryAfter;

    // Wait this long after a request was read before answering it (the request is logged
    // at once, so a test can wait for it and then act while the client waits).
    int delayMs = 0;

    // Every response carries an ETag and a Last-Modified derived from the content (so they
    // change with it), and a ranged GET whose If-Range names neither is answered with the
    // whole file, as real servers do. These leave one or both out.
    bool noEtag = false;
    bool noLastModified = false;
    // The file's answers carry no Content-Type (its errors still do).
    bool noContentType = false;
    bool weakEtag = false;

    // "deflate" or "br": a request whose Accept-Encoding offers it gets the content in that
    // coding (HEAD, GET and ranges alike, as a server with a pre-compressed copy does).
    QByteArray encodeWhenOffered;

    // "gzip", "deflate" (a bare deflate stream) or "br" (any other name labels the plain
    // content so, for a coding nobody can decode): every GET gets the whole content in
    // this coding whatever the request offered or asked for (200, Range ignored, no length,
    // closed at the end), while HEAD stays plain, as servers that compress on the fly do.
    QByteArray forceCoding;

    // HEAD reports Content-Length: 0 while GET serves the content.
    bool headSaysEmpty = false;

    // A 206 covers at most this many bytes from the asked start, and its Content-Range and
    // Content-Length say so (a server may send less than asked); 0 = the whole range.
    qint64 partialMax = 0;
};
