#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <optional>

// The program as the browser's native-messaging host: the companion extension asks it for the
// pairing code, it answers once and ends. No window, no log: standard output is the browser's.
class NativeMessagingHost
{
public:
    // Whether the command line is the browser starting the host: "--native-messaging-host" from
    // the launcher, or an extension origin as the only argument (the system-wide manifest).
    static bool isInvocation(const QStringList &arguments);
    // Answers the one request on standard input; the exit code of the process.
    static int run(const QStringList &arguments);

    // One message as the browser frames it: its length in 4 bytes of the machine's order, then JSON.
    static QByteArray frame(const QByteArray &json);
    // The message framed at the start of input; no value when there is none or it is too long.
    static std::optional<QByteArray> readFrame(QIODevice &input);
    // The answer to a request from origin, given the program folder's secret (none: not readable).
    static QByteArray answer(const QByteArray &request, const QString &origin, const std::optional<QByteArray> &secret);

private:
    // Windows: no line-end translation of the binary frames on either stream.
    static void setBinaryStandardStreams();
};
