/*
 * Runs the platform's theme listener on a thread of its own.
 */
#include "gui/window/theme_changed_listener.h"

using namespace Qt::StringLiterals;

ThemeChangedListener::ThemeChangedListener(QObject *parent) : QThread(parent)
{
    setObjectName(u"ThemeChangedListener"_s);
}

ThemeChangedListener::~ThemeChangedListener()
{
    // run() uses m_listener, so the thread must end before that member is destroyed.
    stopListening();
    wait();
}

void ThemeChangedListener::stopListening()
{
    m_listener.stop();
}

void ThemeChangedListener::run()
{
    m_listener.listen([this](const QString &theme) { Q_EMIT themeChanged(theme); });
}
