#pragma once

#include <QObject>
#include <QString>

// The one way tasks come into being: every producer emits addTaskSignal on the
// GUI thread; the task list page is its only receiver.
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
