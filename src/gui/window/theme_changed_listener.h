#pragma once

#include "kit/platform/theme_listener.h"

#include <QString>
#include <QThread>

// Reports each switch of the system between light and dark as "Dark" or "Light".
// The thread blocks in the platform listener until stopListening() ends it.
class ThemeChangedListener : public QThread
{
    Q_OBJECT

public:
    explicit ThemeChangedListener(QObject *parent = nullptr);
    ~ThemeChangedListener() override;

    // Makes run() return; call wait() after it. Safe from any thread, also before start().
    void stopListening();

Q_SIGNALS:
    void themeChanged(const QString &theme);

protected:
    void run() override;

private:
    ThemeListener m_listener;
};
