/*
 * Holds the shared request headers and works out which of a task's own headers go with them.
 * sessionHeadersFor filters by origin and withSessionHeaders merges by name; neither changes its
 * input, both return a new list.
 */
#include "engine/net/request_profile.h"

#include <QUrl>

#include <algorithm>

const HeaderList Headers = {
    // No content coding is offered: a body coded on our request would be saved as the
    // coded bytes, and ranges of a coded body are not ranges of the file.
    {"accept-encoding", "identity"},
    {"accept-language", "zh-CN,zh;q=0.9"},
    {"cookie", "down_ip=1"},
    {"sec-fetch-dest", "document"},
    {"sec-fetch-mode", "navigate"},
    {"sec-fetch-site", "none"},
    {"sec-fetch-user", "?1"},
    {"upgrade-insecure-requests", "1"},
    {"user-agent", "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                   "Chrome/112.0.0.0 Safari/537.36 Edg/112.0.1722.64"},
};

HeaderList withSessionHeaders(const HeaderList &shared, const HeaderList &session)
{
    HeaderList merged = shared;
    for (const auto &[name, value] : session) {
        // Shared names are already lower-case, so lowering the task's name is enough for the exact
        // comparison below.
        const QByteArray key = name.trimmed().toLower();
        const bool nameOk = !key.isEmpty() && std::all_of(key.begin(), key.end(), [](char c) {
            // Visible ASCII without the colon; bytes from 0x80 up fail whether char is signed or
            // not.
            return c > 0x20 && c < 0x7f && c != ':';
        });
        // A line break in the value would start another header line. A skipped entry leaves the
        // shared value in place.
        if (!nameOk || value.contains('\r') || value.contains('\n') || value.contains('\0'))
            continue;
        auto same = std::find_if(merged.begin(), merged.end(), [&](const auto &entry) { return entry.first == key; });
        // Replacing in place keeps the order of the shared list; if the session repeats a name,
        // the last value wins.
        if (same != merged.end())
            same->second = value.trimmed();
        else
            merged.append({key, value.trimmed()});
    }
    return merged;
}

bool isSameOrigin(const QUrl &a, const QUrl &b)
{
    const auto defaultPort = [](const QUrl &url) { return url.scheme() == QLatin1StringView("https") ? 443 : 80; };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
           && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(defaultPort(a)) == b.port(defaultPort(b));
}

HeaderList sessionHeadersFor(const HeaderList &session, const QString &capturedFor, const QString &target)
{
    if (isSameOrigin(QUrl(capturedFor), QUrl(target)))
        return session;
    HeaderList kept;
    for (const auto &entry : session) {
        // Names are normalised only for this test; kept entries go on as they were written.
        const QByteArray name = entry.first.trimmed().toLower();
        if (name != "cookie" && name != "authorization")
            kept.append(entry);
    }
    return kept;
}
