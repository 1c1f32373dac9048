/*
 * Shows tray messages for the whole program through one shared object. They all pass through show,
 * which does nothing until setTray has supplied both tray and window. Captured links are
 * throttled: the first is announced at once, and those that follow within the period are counted
 * for a single later message.
 */
#include "gui/cards/task_notifier.h"

#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <utility>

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

QString TaskNotifier::capturedMoreText(int count)
{
    return u"又捕获了 %1 个来自浏览器的下载任务"_s.arg(count);
}

bool TaskNotifier::showLinkCaptured(const QString &url)
{
    if (m_capturedShown.isValid() && !m_capturedShown.hasExpired(capturedPeriod.count())) {
        // The rest of the burst is told once, when the first message has had its time.
        if (m_capturedSince++ == 0) {
            // Only the first link held back starts a timer, for what is left of the period: 1000
            // ms in, it waits 2000 ms.
            QTimer::singleShot(capturedPeriod - std::chrono::milliseconds(m_capturedShown.elapsed()), this, [this] {
                const int count = std::exchange(m_capturedSince, 0);
                // The summary opens a period of its own, so a steady stream stays throttled.
                m_capturedShown.start();
                show(capturedMoreText(count));
            });
        }
        // True here means that a tray exists, not that a message was shown.
        return hasTray();
    }
    m_capturedShown.start();
    return show(capturedText(url));
}

bool TaskNotifier::show(const QString &text)
{
    if (!hasTray())
        return false;
    const QString title = m_window->windowTitle();
    m_tray->showMessage(title, text, m_window->windowIcon());
    Q_EMIT messageShown(title, text);
    return true;
}
