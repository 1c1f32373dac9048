/*
 * Sends messages through the tray icon with the window's title and icon, and emits messageShown
 * after each one.
 */
#include "app/components/task_notifier.h"

#include <QSystemTrayIcon>
#include <QWidget>

using namespace Qt::StringLiterals;

TaskNotifier &TaskNotifier::instance()
{
    static TaskNotifier notifier;
    return notifier;
}

void TaskNotifier::setTray(QSystemTrayIcon *tray, QWidget *window)
{
    m_tray = tray;
    m_window = window;
}

QString TaskNotifier::finishedText(const QString &fileName)
{
    return u"任务 "_s + fileName + u" 已完成！"_s;
}

QString TaskNotifier::capturedText(const QString &url)
{
    return u"已捕获来自浏览器的下载任务: \n"_s + url;
}

bool TaskNotifier::show(const QString &text)
{
    // Both pointers are checked first, as either object may have been destroyed since setTray. The
    // false result lets a caller notice that nothing was shown.
    if (!hasTray())
        return false;
    const QString title = m_window->windowTitle();
    m_tray->showMessage(title, text, m_window->windowIcon());
    Q_EMIT messageShown(title, text);
    return true;
}
