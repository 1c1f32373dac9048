#pragma once

#include <QObject>
#include <QSharedMemory>

class QLocalServer;

// Only one instance per user: a 1-byte shared-memory segment with the key
// "Orbalin", held until the process ends. A segment left behind by a crashed
// instance (kept by Linux and macOS) is recognised and taken over, also when
// its key file has gone from the temporary folder since.
//
// On Linux and macOS the instance also listens on a local socket in the user's
// runtime folder, which temporary-folder cleaners leave alone: a second start
// finds the instance there even when the segment's key file was deleted, and
// asks it through the socket to bring its window forward. On Windows the segment
// has no file, and the request is a window message (instance_activation.h).
class SingleInstanceGuard : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstanceGuard(const QString &key, QObject *parent = nullptr);
    ~SingleInstanceGuard() override;

    // True when this process is now the instance; false when another live instance runs.
    bool acquire();

    // Asks the running instance to show its window and come to the front. Returns
    // within a bounded time also when that instance hangs; false when it was not reached.
    bool activateRunningInstance() const;

    // The local socket of the instance for key: in $XDG_RUNTIME_DIR, or the temporary
    // folder without one, named after the key, the user and the temporary folder
    // (which also keys the segment, so programs with their own TMPDIR stay apart).
    static QString socketPath(const QString &key);

    // How long a second start waits for the running instance at each step.
    static constexpr int activationTimeoutMs = 2000;

Q_SIGNALS:
    // A second start asked for the window.
    void activationRequested();

private:
    bool acquireSegment();
    // Whether a live instance answers on our socket.
    bool instanceAnswers() const;
    void listen();
    void onNewConnection();
    // How many processes are attached to the segment under our key; -1 when there is none.
    int attachedProcesses() const;
    // Removes the segment under our key when no process is attached to it.
    bool removeOrphanedSegment() const;

    QString m_key;
    QSharedMemory m_memory;
    QLocalServer *m_server = nullptr;
};
