#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// One request as the test server saw it.
struct TestHttpRequest
{
    int connection = 0; // accept order of the TCP connection that carried it, from 1
    QByteArray method;
    QString path;                         // percent-decoded, without query
    QByteArray target;                    // the request target as sent
    QMap<QByteArray, QByteArray> headers; // lower-case names; repeated headers joined by ", "
    qint64 rangeStart = -1;               // "Range: bytes=a-b" parsed; -1 when absent or not of that form
    qint64 rangeEnd = -1;                 // -1 when open-ended ("bytes=a-") or absent

    bool hasRange() const { return rangeStart >= 0; }
    QByteArray header(const QByteArray &lowerName) const { return headers.value(lowerName); }
};
