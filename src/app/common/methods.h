#pragma once

#include "app/common/task_error.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <utility>

// The request profile every download and probe presents: lower-case names, in this order.
using HeaderList = QList<std::pair<QByteArray, QByteArray>>;
extern const HeaderList Headers;
// The shared set with a task's own headers: a same-named entry (any case) is replaced,
// others are added. Entries that could break the request (line breaks, empty or odd
// names) are left out.
HeaderList withSessionHeaders(const HeaderList &shared, const HeaderList &session);

// Proxy address ("scheme://host:port") to use now, or none for a direct connection.
std::optional<QString> getProxy();
std::optional<QString> getSystemProxy();
// What the Windows "Internet Settings" values mean as a proxy address.
std::optional<QString> proxyFromInternetSettings(quint32 proxyEnable, const QString &proxyServer);
// The "http_proxy" variable's text (this exact lower-case name), or none when unset or empty.
std::optional<QString> proxyFromEnvironment(const QByteArray &httpProxy, bool isSet);

// The proxy link probes use unless told otherwise; resolved once at start.
void resolveDefaultProxy();
std::optional<QString> defaultProxy();

// A probe failure: the text is shown to the user as it is.
class LinkProbeError : public std::runtime_error
{
public:
    explicit LinkProbeError(const QString &message, TaskError::Kind kind = TaskError::Kind::Transient,
                            int httpStatus = 0);
    QString message() const;
    TaskError error() const { return {m_kind, m_httpStatus, message()}; }

private:
    TaskError::Kind m_kind;
    int m_httpStatus;
};

struct LinkInfo
{
    QString url;
    QString fileName;
    qint64 fileSize = 0;
};

// Response headers with case-insensitive look-up; names are kept lower-case.
class ResponseHeaders
{
public:
    void clear() { m_items.clear(); }
    void add(const QByteArray &name, const QByteArray &value);
    std::optional<QByteArray> value(QByteArrayView name) const;

private:
    QList<std::pair<QByteArray, QByteArray>> m_items;
};

// Blocks until the server answered: HEAD (or GET of one byte when HEAD is refused),
// following redirects. Throws LinkProbeError. Setting *abandon makes it give up soon.
LinkInfo getLinkInfo(const QString &url, const HeaderList &headers, const QString &fileName = QString(),
                     bool verify = true, const std::optional<QString> &proxy = defaultProxy(),
                     bool followRedirects = true, const std::atomic_bool *abandon = nullptr);

// The four ways to find a name, each empty when it yields none.
QString fileNameFromContentDisposition(const std::optional<QByteArray> &header);
QString fileNameFromQuery(const QUrl &finalUrl);
QString fileNameFromPath(const QUrl &finalUrl);
QString generatedFileName(const QByteArray &contentType, qint64 secondsSinceEpoch);
// Tries the four in order; throws LinkProbeError("'content-type'") when the last one needs it.
QString deriveFileName(const QUrl &finalUrl, const ResponseHeaders &headers,
                       qint64 secondsSinceEpoch = QDateTime::currentSecsSinceEpoch());

// One file-name component that is safe on every system: no folders, no "." or "..",
// nothing Windows forbids, never empty.
QString safeFileName(const QString &name);
// "name (1).ext", "name (2).ext", … for the first name that is free in folder
// (neither the file nor its progress file exists).
QString uniqueFileName(const QString &folder, const QString &name);

QString getReadableSize(double size);
