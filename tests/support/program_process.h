#pragma once

// Starting the real program as a second process, as the end-to-end tests do.

#include "test_helpers.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

// The program (executable) in a folder of its own, with the given configuration file; never an
// update check, which would reach out to the network.
inline void startProgram(QProcess &process, const QString &executable, const QString &folder, const QString &tmp,
                         const QJsonObject &settings)
{
    QJsonObject config = settings;
    config.insert(QStringLiteral("Software"), QJsonObject{{QStringLiteral("CheckUpdateAtStartUp"), false}});
    QVERIFY(writeFile(QDir(folder).filePath(QStringLiteral("Orbalin 配置文件.json")), QJsonDocument(config).toJson()));

    process.setProcessEnvironment(programEnvironment(tmp));
    process.setWorkingDirectory(folder);
    process.setProgram(executable);
    process.setArguments({QStringLiteral("--debug")});
    process.start();
    QVERIFY(process.waitForStarted(10000));
}
