#pragma once

#include <QObject>
#include <QString>

// How the add-task dialog, the update dialog and plugins ask for a task, on the GUI thread.
// The task list takes every request (TaskList::addRequested); the browser and the record file
// hand theirs to the list directly.
class SignalBus : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    // name is empty when the link probe is to find it; status is "working",
    // "paused" or "finished"; autoCreated only for tasks rebuilt from the record file.
    // checksum: the digest the file must have, as "sha-256=HEX" (also sha-1, sha-512, md5), or
    // empty; sha256: a finished file's SHA-256 as its download computed it (hex), or empty.
    void addTaskSignal(const QString &url, const QString &path, int blockNum, const QString &name,
                       const QString &status, bool autoCreated, const QString &checksum = QString(),
                       const QString &sha256 = QString());
};

extern SignalBus signalBus;
