/*
 * Asks the desktop portal on the session bus for the colour scheme and reduces the answer to dark
 * or not dark. A missing bus, an error reply and an empty reply count as light.
 */
#include "kit/platform/system_theme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>

using namespace Qt::StringLiterals;

bool portalColorSchemeIsDark(const QVariant &value)
{
    QVariant inner = value;
    // Loops because the value can be wrapped more than once; a bare number passes through
    // untouched.
    while (inner.typeId() == qMetaTypeId<QDBusVariant>())
        inner = inner.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = inner.toUInt(&ok);
    return ok && scheme == 1;
}

bool systemIsDark()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.portal.Desktop"_s,
                                                       u"/org/freedesktop/portal/desktop"_s,
                                                       u"org.freedesktop.portal.Settings"_s, u"Read"_s);
    call << u"org.freedesktop.appearance"_s << u"color-scheme"_s;
    // Blocks the caller for up to 1000 ms; a timeout comes back as an error message, which the
    // type check below catches.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 1000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return portalColorSchemeIsDark(reply.arguments().constFirst());
}
