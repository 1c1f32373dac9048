#include "core/browser/native_messaging_host.h"

#include "core/browser/pairing_secret.h"
#include "core/platform/executable_path.h"
#include "core/platform/install_layout.h"
#include "core/settings/config.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr char hostFlag[] = "--native-messaging-host";
// Requests are a few bytes; the browser allows 1 MB towards a host.
constexpr quint32 maxRequest = 1024 * 1024;

QString extensionOrigin(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (argument.startsWith(u"chrome-extension://"_s))
            return argument;
    }
    return {};
}

} // namespace

#ifndef Q_OS_WIN
void NativeMessagingHost::setBinaryStandardStreams()
{
}
#endif

bool NativeMessagingHost::isInvocation(const QStringList &arguments)
{
    if (arguments.size() >= 2 && arguments.at(1) == QLatin1StringView(hostFlag))
        return true;
    return arguments.size() >= 2 && arguments.at(1).startsWith(u"chrome-extension://"_s);
}

QByteArray NativeMessagingHost::frame(const QByteArray &json)
{
    const quint32 length = quint32(json.size());
    return QByteArray(reinterpret_cast<const char *>(&length), sizeof length) + json;
}

std::optional<QByteArray> NativeMessagingHost::readFrame(QIODevice &input)
{
    quint32 length = 0;
    if (input.read(reinterpret_cast<char *>(&length), sizeof length) != sizeof length || length > maxRequest)
        return std::nullopt;
    QByteArray json;
    while (json.size() < qsizetype(length)) {
        const QByteArray part = input.read(length - json.size());
        if (part.isEmpty() && !input.waitForReadyRead(-1) && input.atEnd())
            return std::nullopt;
        json += part;
    }
    return json;
}

QByteArray NativeMessagingHost::answer(const QByteArray &request, const QString &origin,
                                       const std::optional<QByteArray> &secret)
{
    const auto failure = [](const QString &reason) {
        return QJsonDocument(QJsonObject{{u"type"_s, u"error"_s}, {u"reason"_s, reason}})
            .toJson(QJsonDocument::Compact);
    };
    // The browser lets in only the origins of the manifest; this holds even if someone edits it.
    if (origin != u"chrome-extension://"_s + EXTENSION_ID + u"/"_s)
        return failure(u"unknown extension"_s);
    if (QJsonDocument::fromJson(request).object().value(u"type"_s) != u"pairing"_s)
        return failure(u"unknown request"_s);
    if (!secret)
        return failure(u"no pairing secret"_s);
    return QJsonDocument(QJsonObject{{u"type"_s, u"pairing"_s}, {u"code"_s, PairingSecret::pairingCode(*secret)}})
        .toJson(QJsonDocument::Compact);
}

int NativeMessagingHost::run(const QStringList &arguments)
{
    setBinaryStandardStreams();
    QString folder;
    if (arguments.size() >= 3 && arguments.at(1) == QLatin1StringView(hostFlag))
        folder = arguments.at(2);
    if (folder.isEmpty() || folder.startsWith(u"chrome-extension://"_s))
        folder = chooseProgramFolder(executableFolder(), userDataFolder());

    QFile input;
    QFile output;
    if (!input.open(stdin, QIODevice::ReadOnly) || !output.open(stdout, QIODevice::WriteOnly))
        return 1;
    const std::optional<QByteArray> request = readFrame(input);
    if (!request)
        return 1;
    output.write(frame(answer(*request, extensionOrigin(arguments), PairingSecret::loadOrCreate(folder))));
    output.flush();
    return 0;
}
