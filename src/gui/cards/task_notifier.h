#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <QWidget>

#include <chrono>

// Where tray messages go: finished downloads and links captured in the browser. The main window hands over its tray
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

    // Shows text from the tray under the window's title and icon; false when there is no tray.
    bool show(const QString &text);
    // "任务 {fileName} 已完成！"
    bool showTaskFinished(const QString &fileName) { return show(finishedText(fileName)); }
    // A burst of links shows one message for the first and, a moment later, one for the rest.
    bool showLinkCaptured(const QString &url);

    static QString finishedText(const QString &fileName);
    static QString capturedText(const QString &url);
    static QString capturedMoreText(int count);

    // How long a message about a captured link stands for the links that follow it.
    static constexpr std::chrono::milliseconds capturedPeriod{3000};

Q_SIGNALS:
    void messageShown(const QString &title, const QString &text);

private:
    TaskNotifier() = default;

    QPointer<QSystemTrayIcon> m_tray;
    QPointer<QWidget> m_window;
    QElapsedTimer m_capturedShown;
    int m_capturedSince = 0;
};
