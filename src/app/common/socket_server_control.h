#pragma once

#include "app/common/custom_socket.h"

#include <QObject>
#include <QPointer>

#include <functional>

// The main window's run and stop of its server: at most one server, and one handler connection,
// whatever the order of calls. The handler answers each captured download; its answer goes back
// to the extension. Only clients that prove secret get through. Returns whether a new server was made.
template<typename Receiver, typename Handler>
bool runSocketServer(QPointer<OrbalinSocketServer> &holder, Receiver *receiver, Handler handler,
                     const QByteArray &secret, quint16 port = OrbalinSocketServer::defaultPort)
{
    if (holder)
        return false;
    auto *server = new OrbalinSocketServer(secret, receiver, port);
    holder = server;
    QObject::connect(server, &OrbalinSocketServer::receiveUrl, receiver,
                     [server, receiver, handler](const CapturedDownload &download) {
                         server->acknowledge(download, std::invoke(handler, receiver, download));
                     });
    return true;
}

inline void stopSocketServer(QPointer<OrbalinSocketServer> &holder)
{
    if (holder)
        holder->close();
    holder = nullptr;
}
