#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <QWidget>

// Where task cards announce a completed download. The main window hands over its tray
// icon once it exists: TaskNotifier::instance().setTray(tray, this). Until then, and
// after either object is destroyed, nothing is shown.
class TaskNotifier : public QObject
{
    Q_OBJECT

public:
    static TaskNotifier &instance();

    // The window gives the message's title and icon.
    void setTray(QSystemTrayIcon *tray, QWidget *window);
    bool hasTray() const { return m_tray && m_window; }

    // Shows "任务 {fileName} 已完成！" from the tray; false when there is no tray.
    bool showTaskFinished(const QString &fileName);

    static QString finishedText(const QString &fileName);

Q_SIGNALS:
    void messageShown(const QString &title, const QString &text);

private:
    TaskNotifier() = default;

    QPointer<QSystemTrayIcon> m_tray;
    QPointer<QWidget> m_window;
};
