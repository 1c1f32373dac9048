#pragma once

#include <QMutex>
#include <QString>

#include <functional>
#include <optional>

// Blocks the calling thread and reports each switch of the system between
// light and dark mode as "Dark" or "Light". Run listen() on a thread of its
// own; stop() (from any thread) makes listen() return, so the owner can join
// that thread at quit.
//   Linux: the desktop portal's SettingChanged (org.freedesktop.appearance,
//          color-scheme) on the session bus.
//   Windows: the Personalize key, waited for with RegNotifyChangeKeyValue.
//   Elsewhere: Qt's colour-scheme signal (Qt 6.5 and later).
class ThemeListener
{
public:
    using Callback = std::function<void(const QString &theme)>;

    ThemeListener();
    ~ThemeListener();
    ThemeListener(const ThemeListener &) = delete;
    ThemeListener &operator=(const ThemeListener &) = delete;

    // Returns only after stop(); returns at once when stop() came first.
    // The callback runs on the calling thread.
    void listen(const Callback &callback);
    void stop();
    bool isStopped() const;

    // "Dark" or "Light" when dark differs from the last reported state (or
    // nothing was reported yet), else nothing. Updates last.
    static std::optional<QString> reportFor(std::optional<bool> &last, bool dark);

private:
    struct Platform;
    void listenPlatform(const Callback &callback);
    void stopPlatform();

    mutable QMutex m_mutex;
    bool m_stopped = false;
    Platform *m_platform = nullptr;
};
