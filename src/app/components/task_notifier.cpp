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

bool TaskNotifier::showTaskFinished(const QString &fileName)
{
    if (!hasTray())
        return false;
    const QString title = m_window->windowTitle();
    const QString text = finishedText(fileName);
    m_tray->showMessage(title, text, m_window->windowIcon());
    Q_EMIT messageShown(title, text);
    return true;
}
