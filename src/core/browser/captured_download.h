#pragma once

#include "core/tasks/browser_session.h"
#include "engine/net/remote_validator.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>
#include <QString>

#include <optional>
#include <utility>

// A download the browser extension offers: its link, and what the browser knows about it.
// The program answers each one (BrowserSocketServer::acknowledge) so the extension knows
// whether to cancel the browser's copy or let the browser go on.
struct CapturedDownload
{
    quint64 client = 0; // the connection it came from, numbered by the server
    QJsonValue id;      // the browser's identifier of the download, echoed in the answer
    QString url;        // the link the browser started from
    QString fileName;   // the browser's suggested name; empty when not sent
    QString mime;       // the browser's MIME type of the download; may be empty
    // The folder the user chose in the browser's Save dialog, as sent; none when the browser
    // did not ask. Only an absolute, existing, writable folder is taken.
    std::optional<QString> folder;
    qint64 sentAt = 0; // when the extension sent it, ms since the epoch; 0 when not told
    BrowserSession session;

    // Reads the optional members of a captured-download message whose url is known. Members
    // that are absent, of another type, or unsafe to send (control characters, links that are
    // not http or https) are left out: a message with only the original members works as before.
    static CapturedDownload fromMessage(const QJsonObject &message, const QString &url);
    // The message as the log may show it: the values of the session's secret members hidden,
    // and no password of a link.
    static QJsonObject redacted(QJsonObject message);
    // The link without the user name and password it may carry ("http://user:pass@host/").
    static QString withoutCredentials(const QString &url);
};
Q_DECLARE_METATYPE(CapturedDownload)

// The program's answer to one captured download.
struct CaptureAnswer
{
    CaptureAnswer() = default;
    CaptureAnswer(bool isAccepted, QString why) : accepted(isAccepted), reason(std::move(why)) {}

    bool accepted = false;
    QString reason;
    // What the probe saw of the file, when it reached it.
    std::optional<qint64> size;
    RemoteValidator validator;
};
