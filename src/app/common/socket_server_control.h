#pragma once

#include "app/common/custom_socket.h"

#include <QObject>
#include <QPointer>

// The main window's run and stop of its server: at most one server, and one handler connection,
// whatever the order of calls. Returns whether a new server was made.
template<typename Receiver, typename Slot>
bool runSocketServer(QPointer<OrbalinSocketServer> &holder, Receiver *receiver, Slot slot,
                     quint16 port = OrbalinSocketServer::defaultPort)
{
    if (holder)
        return false;
    holder = new OrbalinSocketServer(receiver, port);
    QObject::connect(holder, &OrbalinSocketServer::receiveUrl, receiver, slot);
    return true;
}

inline void stopSocketServer(QPointer<OrbalinSocketServer> &holder)
{
    if (holder)
        holder->close();
    holder = nullptr;
}
