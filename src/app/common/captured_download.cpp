/*
 * Builds a download from the extension's JSON message, and masks session values in a copy meant
 * for the log. A file name, address or header value that fails its check is left out, and the rest
 * of the download goes on without it.
 */
#include "app/common/captured_download.h"

#include "app/common/custom_socket.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Members that carry the user's session; their values never reach the log.
constexpr QLatin1StringView secretMembers[] = {"cookies"_L1, "referrer"_L1, "userAgent"_L1};

// A header value must never end a header line early or smuggle in another one.
bool isSafeHeaderValue(const QString &value)
{
    // Tab is the one control character let through: "a\tb" passes, "a\r\nb" does not.
    return std::none_of(value.cbegin(), value.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u < 0x20 && u != u'\t') || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029;
    });
}

QString textMember(const QJsonObject &message, QLatin1StringView name)
{
    const QJsonValue value = message.value(name);
    return value.isString() ? value.toString() : QString();
}

} // namespace

CapturedDownload CapturedDownload::fromMessage(const QJsonObject &message, const QString &url)
{
    CapturedDownload download;
    // Kept as a JSON value, so the acknowledgement returns it in its own type: 7 stays a number,
    // "7" a string.
    download.id = message.value("id"_L1);
    download.url = url;
    download.fileName = textMember(message, "filename"_L1);
    if (!isSafeHeaderValue(download.fileName))
        download.fileName.clear();

    // session.url stays empty when there is no usable second address; the probe then falls back to
    // url.
    if (const QString finalUrl = textMember(message, "finalUrl"_L1);
        finalUrl != url && OrbalinSocketServer::isDownloadableLink(finalUrl))
        download.session.url = finalUrl;

    const auto addHeader = [&](const QByteArray &name, const QString &value) {
        if (!value.isEmpty() && isSafeHeaderValue(value))
            download.session.headers.append({name, value.toUtf8()});
    };
    addHeader("cookie", textMember(message, "cookies"_L1));
    if (const QString referrer = textMember(message, "referrer"_L1); OrbalinSocketServer::isDownloadableLink(referrer))
        addHeader("referer", referrer);
    addHeader("user-agent", textMember(message, "userAgent"_L1));
    return download;
}

QJsonObject CapturedDownload::redacted(QJsonObject message)
{
    // Absent members are not added, so a message without secrets comes back equal to the original,
    // which the caller tests for.
    for (const QLatin1StringView name : secretMembers) {
        if (message.contains(name))
            message.insert(name, u"(hidden)"_s);
    }
    return message;
}
