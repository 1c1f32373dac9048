// Runs the extension socket server for the browser end-to-end test. Prints "PORT <n>" once it
// listens and "URL <link>" for every link received; ends when its standard input closes.
#include "app/common/custom_socket.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    OrbalinSocketServer server(nullptr, 0);
    if (!server.isListening())
        return 1;
    QObject::connect(&server, &OrbalinSocketServer::receiveUrl, &application, [](const QString &url) {
        std::printf("URL %s\n", url.toUtf8().constData());
        std::fflush(stdout);
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            QCoreApplication::quit();
    });
    std::printf("PORT %u\n", unsigned(server.serverPort()));
    std::fflush(stdout);
    return application.exec();
}
