/*
 * Keeps the platform-neutral part of the listener: the stop flag, which is never cleared again,
 * and the filter that drops repeated states.
 */
#include "kit/platform/theme_listener.h"

#include <QMutexLocker>

using namespace Qt::StringLiterals;

std::optional<QString> ThemeListener::reportFor(std::optional<bool> &last, bool dark)
{
    if (last && *last == dark)
        return std::nullopt;
    last = dark;
    return dark ? u"Dark"_s : u"Light"_s;
}

void ThemeListener::listen(const Callback &callback)
{
    if (isStopped())
        return;
    listenPlatform(callback);
}

void ThemeListener::stop()
{
    {
        // The lock ends before stopPlatform() runs, since an implementation may take the same
        // non-recursive mutex.
        const QMutexLocker lock(&m_mutex);
        if (m_stopped)
            return;
        m_stopped = true;
    }
    stopPlatform();
}

bool ThemeListener::isStopped() const
{
    const QMutexLocker lock(&m_mutex);
    return m_stopped;
}
