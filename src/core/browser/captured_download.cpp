#include "core/browser/captured_download.h"

#include "core/browser/browser_socket_server.h"
#include "engine/net/request_profile.h"

#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Members that carry the user's session; their values never reach the log.
constexpr QLatin1StringView secretMembers[] = {"cookies"_L1, "referrer"_L1, "userAgent"_L1};

// A header value must never end a header line early or smuggle in another one.
bool isSafeHeaderValue(const QString &value)
{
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

QString CapturedDownload::withoutCredentials(const QString &url)
{
    QUrl link(url);
    if (link.userInfo().isEmpty())
        return url;
    link.setUserInfo(QString());
    return link.toString(QUrl::FullyEncoded);
}

CapturedDownload CapturedDownload::fromMessage(const QJsonObject &message, const QString &url)
{
    CapturedDownload download;
    download.id = message.value("id"_L1);
    // A password in the link goes with the session, in memory only: the task's link, which the
    // record, the log and the progress file keep, is the link without it.
    download.url = withoutCredentials(url);
    const QUrl withCredentials(url);
    QString credentials;
    if (!withCredentials.userInfo().isEmpty())
        credentials = withCredentials.userName(QUrl::FullyDecoded) + u':'
                      + withCredentials.password(QUrl::FullyDecoded);
    download.fileName = textMember(message, "filename"_L1);
    download.mime = textMember(message, "mime"_L1);
    if (message.contains("folder"_L1))
        download.folder = textMember(message, "folder"_L1);
    if (const QJsonValue sentAt = message.value("sentAt"_L1); sentAt.isDouble())
        download.sentAt = qint64(sentAt.toDouble());
    if (!isSafeHeaderValue(download.fileName))
        download.fileName.clear();

    if (const QString finalUrl = withoutCredentials(textMember(message, "finalUrl"_L1));
        finalUrl != download.url && BrowserSocketServer::isDownloadableLink(finalUrl))
        download.session.url = finalUrl;

    const auto addHeader = [&](const QByteArray &name, const QString &value) {
        if (!value.isEmpty() && isSafeHeaderValue(value))
            download.session.headers.append({name, value.toUtf8()});
    };
    addHeader("cookie", textMember(message, "cookies"_L1));
    if (const QString referrer = textMember(message, "referrer"_L1); BrowserSocketServer::isDownloadableLink(referrer))
        addHeader("referer", referrer);
    addHeader("user-agent", textMember(message, "userAgent"_L1));
    // Only for the site of the link, as a browser sends them.
    const QUrl target(download.session.url.isEmpty() ? download.url : download.session.url);
    if (!credentials.isEmpty() && isSameOrigin(target, withCredentials))
        addHeader("authorization", u"Basic "_s + QString::fromLatin1(credentials.toUtf8().toBase64()));
    return download;
}

QJsonObject CapturedDownload::redacted(QJsonObject message)
{
    for (const QLatin1StringView name : secretMembers) {
        if (message.contains(name))
            message.insert(name, u"(hidden)"_s);
    }
    for (const QLatin1StringView name : {"url"_L1, "finalUrl"_L1}) {
        if (const QJsonValue value = message.value(name); value.isString())
            message.insert(name, withoutCredentials(value.toString()));
    }
    return message;
}
