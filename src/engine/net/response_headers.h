#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>

#include <chrono>
#include <optional>
#include <utility>

// Response headers with case-insensitive look-up; names are kept lower-case.
class ResponseHeaders
{
public:
    void clear() { m_items.clear(); }
    void add(const QByteArray &name, const QByteArray &value);
    // One raw line as curl hands it over: a status line starts a new response (of a
    // redirect chain, or after a proxy's answer), so only the last response's headers stay.
    // Returns the status of a status line, else 0.
    int addLine(QByteArrayView line);
    std::optional<QByteArray> value(QByteArrayView name) const;

private:
    QList<std::pair<QByteArray, QByteArray>> m_items;
};

// How long a Retry-After value asks to wait, from now: delay-seconds or an HTTP date.
// None when the value is unreadable; zero for a date in the past.
std::optional<std::chrono::seconds> parseRetryAfter(QByteArrayView value, const QDateTime &now);
