#pragma once

#include "core/browser/browser_socket_server.h"

#include <QObject>
#include <QPointer>

#include <functional>

// The main window's run and stop of its server: at most one server, and one handler connection,
// whatever the order of calls. The handler gets each captured download and a reply function, which
// it calls once, now or later; the answer goes back to the extension. Only clients that prove
// secret get through. Returns whether a new server was made.
template<typename Receiver, typename Handler>
bool runSocketServer(QPointer<BrowserSocketServer> &holder, Receiver *receiver, Handler handler,
                     const QByteArray &secret, quint16 port = BrowserSocketServer::defaultPort)
{
    if (holder)
        return false;
    auto *server = new BrowserSocketServer(secret, receiver, port);
    holder = server;
    QObject::connect(server, &BrowserSocketServer::receiveUrl, receiver,
                     [server, receiver, handler](const CapturedDownload &download) {
                         std::invoke(handler, receiver, download,
                                     [server = QPointer<BrowserSocketServer>(server),
                                      download](const CaptureAnswer &answer) {
                                         if (server)
                                             server->acknowledge(download, answer);
                                     });
                     });
    return true;
}

inline void stopSocketServer(QPointer<BrowserSocketServer> &holder)
{
    if (holder)
        holder->close();
    holder = nullptr;
}
