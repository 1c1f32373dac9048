/*
 * Listens on the session bus for the portal's setting changes and reports those that switch the
 * mode. listenPlatform() publishes its event loop, subscribes a receiver and runs the loop until
 * stopPlatform() posts a quit. The receiver is created on the listening thread, so its slot and
 * the callback run there as well.
 */
#include "kit/platform/system_theme.h"
#include "kit/platform/theme_listener.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QEventLoop>
#include <QMutexLocker>
#include <QObject>

using namespace Qt::StringLiterals;

namespace {

// D-Bus signals reach Qt only through a named slot, hence this small receiver.
class PortalSettingReceiver : public QObject
{
    Q_OBJECT

public:
    PortalSettingReceiver(ThemeListener::Callback callback, std::optional<bool> initial)
        : m_callback(std::move(callback)),
          m_last(initial)
    {
    }

public Q_SLOTS:
    void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
    {
        // The signal also carries settings of other groups and keys, which are ignored here.
        if (group != u"org.freedesktop.appearance"_s || key != u"color-scheme"_s)
            return;
        // A change from 0 (no preference) to 2 (light) reports nothing, because both count as not
        // dark.
        if (const std::optional<QString> text = ThemeListener::reportFor(m_last,
                                                                         portalColorSchemeIsDark(value.variant())))
            m_callback(*text);
    }

private:
    ThemeListener::Callback m_callback;
    std::optional<bool> m_last;
};

const QString portalService = u"org.freedesktop.portal.Desktop"_s;
const QString portalPath = u"/org/freedesktop/portal/desktop"_s;
const QString portalInterface = u"org.freedesktop.portal.Settings"_s;

} // namespace

struct ThemeListener::Platform
{
    QEventLoop *loop = nullptr;
};

ThemeListener::ThemeListener() : m_platform(new Platform)
{
}

ThemeListener::~ThemeListener()
{
    delete m_platform;
}

void ThemeListener::listenPlatform(const Callback &callback)
{
    QEventLoop loop;
    {
        // The flag and the pointer are handled under one lock, so a stop() that arrives during
        // start-up is not missed.
        const QMutexLocker lock(&m_mutex);
        if (m_stopped)
            return;
        m_platform->loop = &loop;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The current mode is the starting point, so a first signal that repeats it is not reported.
    PortalSettingReceiver receiver(callback, systemIsDark());
    // Any sender: the portal's unique name changes when it restarts.
    const bool connected = bus.isConnected()
                           && bus.connect(QString(), portalPath, portalInterface, u"SettingChanged"_s, &receiver,
                                          SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    // Runs even when the subscription failed, because listen() has to block until stop() in that
    // case too.
    loop.exec();
    // The arguments have to match those of connect(), or the subscription is not found.
    if (connected)
        bus.disconnect(QString(), portalPath, portalInterface, u"SettingChanged"_s, &receiver,
                       SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    const QMutexLocker lock(&m_mutex);
    m_platform->loop = nullptr;
}

void ThemeListener::stopPlatform()
{
    const QMutexLocker lock(&m_mutex);
    // The loop belongs to the listening thread, so quit is posted to it rather than called from
    // here.
    if (m_platform->loop)
        QMetaObject::invokeMethod(m_platform->loop, &QEventLoop::quit, Qt::QueuedConnection);
}

#include "theme_listener_linux.moc"
