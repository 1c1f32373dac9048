#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// The command-line front end of this build (tests define ORBALIN_BINARY_DIR).
inline const QString orbalinCliPath = QStringLiteral(ORBALIN_BINARY_DIR "/src/cli/orbalin-cli");

// What a run of a program gave: its exit code (-1 when it crashed or was killed) and output.
struct CliResult
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs program in process (set up by the caller: environment, child modifier) to its end;
// killed when it takes longer than timeoutMs.
inline CliResult runToEnd(QProcess &process, const QString &program, const QStringList &arguments,
                          int timeoutMs = 120000)
{
    process.start(program, arguments);
    CliResult result;
    if (!process.waitForFinished(timeoutMs))
        process.kill();
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}
