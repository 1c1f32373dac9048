// Runs the extension socket server for the browser end-to-end test, paired through the secret in
// the folder given as its argument. Prints "CODE <pairing code>" and "PORT <n>" once it listens
// and, for every captured download, "URL <link>" and "MESSAGE <what the browser sent>".
// Each line read from standard input sets the answer to the downloads that follow: "accept",
// "refuse" or "silent" (no answer at all, as an older program); it ends when the input closes.
#include "core/browser/browser_socket_server.h"
#include "core/browser/pairing_secret.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>

#include <unistd.h>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const std::optional<QByteArray> secret = PairingSecret::loadOrCreate(argc > 1 ? QString::fromLocal8Bit(argv[1])
                                                                                  : u"."_s);
    if (!secret)
        return 1;
    BrowserSocketServer server(*secret, nullptr, 0);
    if (!server.isListening())
        return 1;
    QByteArray answer = "accept";
    QObject::connect(&server, &BrowserSocketServer::receiveUrl, &application,
                     [&server, &answer](const CapturedDownload &download) {
                         QJsonObject seen{{u"url"_s, download.url},
                                          {u"sessionUrl"_s, download.session.url},
                                          {u"fileName"_s, download.fileName}};
                         if (download.folder)
                             seen.insert(u"folder"_s, *download.folder);
                         for (const auto &[name, value] : download.session.headers)
                             seen.insert(QString::fromUtf8(name), QString::fromUtf8(value));
                         std::printf("URL %s\nMESSAGE %s\n", download.url.toUtf8().constData(),
                                     QJsonDocument(seen).toJson(QJsonDocument::Compact).constData());
                         std::fflush(stdout);
                         if (answer != "silent")
                             server.acknowledge(download, {answer == "accept", QString::fromUtf8(answer)});
                     });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&pending, &answer] {
        char buffer[256];
        const ssize_t size = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (size <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, size);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            answer = pending.left(end).trimmed();
            pending.remove(0, end + 1);
        }
    });
    std::printf("CODE %s\nPORT %u\n", PairingSecret::pairingCode(*secret).toLatin1().constData(),
                unsigned(server.serverPort()));
    std::fflush(stdout);
    return application.exec();
}
