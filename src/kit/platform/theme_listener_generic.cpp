/*
 * Runs an event loop on the listening thread and turns Qt's colour-scheme signal into reports. The
 * loop is a local of listenPlatform(); stopPlatform() reaches it through the pointer in
 * m_platform, which m_mutex guards.
 */
#include "kit/platform/theme_listener.h"

#if !defined(Q_OS_WIN) && !defined(Q_OS_LINUX)
#include <QEventLoop>
#include <QGuiApplication>
#include <QMutexLocker>
#include <QStyleHints>

using namespace Qt::StringLiterals;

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
        // Testing the flag and publishing the loop under one lock leaves no gap: a stop() is
        // either seen here or finds the loop.
        const QMutexLocker lock(&m_mutex);
        if (m_stopped)
            return;
        m_platform->loop = &loop;
    }
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    std::optional<bool> last;
    if (auto *hints = QGuiApplication::styleHints()) {
        last = hints->colorScheme() == Qt::ColorScheme::Dark;
        // The loop lives on this thread, so the callback runs here.
        QObject::connect(hints, &QStyleHints::colorSchemeChanged, &loop, [&](Qt::ColorScheme scheme) {
            if (const std::optional<QString> text = reportFor(last, scheme == Qt::ColorScheme::Dark))
                callback(*text);
        });
    }
#else
    Q_UNUSED(callback)
#endif
    loop.exec();
    // Cleared under the lock before the local loop is destroyed, so stopPlatform() cannot post to
    // a dead object.
    const QMutexLocker lock(&m_mutex);
    m_platform->loop = nullptr;
}

void ThemeListener::stopPlatform()
{
    const QMutexLocker lock(&m_mutex);
    // A queued quit waits in the thread's event queue, so it still works when it is posted before
    // exec() has started.
    if (m_platform->loop)
        QMetaObject::invokeMethod(m_platform->loop, &QEventLoop::quit, Qt::QueuedConnection);
}
#endif
