/*
 * Collects header lines into a list of the latest response and reads Retry-After values. Names are
 * lowered both when stored and when looked up, which is what makes the look-up ignore case.
 */
#include "engine/net/response_headers.h"

#include <curl/curl.h>

#include <algorithm>

void ResponseHeaders::add(const QByteArray &name, const QByteArray &value)
{
    m_items.append({name.trimmed().toLower(), value.trimmed()});
}

int ResponseHeaders::addLine(QByteArrayView line)
{
    line = line.trimmed();
    if (line.startsWith("HTTP/")) {
        m_items.clear();
        const qsizetype space = line.indexOf(' ');
        // "HTTP/1.1 206 Partial Content" has its first space at 8, so the three characters from 9
        // give 206. The minimum keeps first() within a shorter line.
        return space > 0 ? line.sliced(space + 1).first(std::min<qsizetype>(3, line.size() - space - 1)).toInt() : 0;
    }
    // Lines without a name, such as the blank one that ends the headers, are passed over.
    if (const qsizetype colon = line.indexOf(':'); colon > 0)
        add(line.first(colon).toByteArray(), line.sliced(colon + 1).toByteArray());
    return 0;
}

std::optional<QByteArray> ResponseHeaders::value(QByteArrayView name) const
{
    const QByteArray wanted = name.toByteArray().toLower();
    // Of repeated headers the first one is returned.
    for (const auto &[key, value] : m_items)
        if (key == wanted)
            return value;
    return std::nullopt;
}

std::optional<std::chrono::seconds> parseRetryAfter(QByteArrayView value, const QDateTime &now)
{
    const QByteArray text = value.trimmed().toByteArray();
    if (text.isEmpty())
        return std::nullopt;
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        bool ok = false;
        // Twelve digits fit a qint64, so a longer run is cut instead of overflowing.
        const qint64 seconds = text.left(12).toLongLong(&ok);
        return ok ? std::optional(std::chrono::seconds(seconds)) : std::nullopt;
    }
    // curl reads every date form HTTP allows.
    const time_t at = curl_getdate(text.constData(), nullptr);
    // curl_getdate gives -1 for a text it cannot read.
    if (at < 0)
        return std::nullopt;
    return std::chrono::seconds(std::max<qint64>(0, qint64(at) - now.toSecsSinceEpoch()));
}
