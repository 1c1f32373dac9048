#pragma once

#include "core/update/update_check.h"

#include <QThread>

// One update check: asks the API for the program's latest release on its own
// thread and emits gotResponse exactly once with the outcome: the latest release,
// or the error, whose technical text goes to the log.
class GetUpdateThread : public QThread
{
    Q_OBJECT

public:
    explicit GetUpdateThread(QObject *parent = nullptr);
    // apiRoot is scheme and host of the API ("https://api.github.com"); tests use a local one.
    GetUpdateThread(const QString &apiRoot, QObject *parent);
    ~GetUpdateThread() override;

    static QString defaultApiRoot();
    static QString latestReleaseUrl(const QString &apiRoot);

Q_SIGNALS:
    void gotResponse(const UpdateCheckResult &result);

protected:
    void run() override;

private:
    QString m_apiRoot;
};
