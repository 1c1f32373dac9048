/*
 * Hashes a file on a worker thread in 64 KiB pieces, so a large file neither fills memory nor
 * blocks the GUI. run() passes fileMD5 an interruption check, then emits returnMD5 or gotWrong, or
 * neither when interrupted.
 */
#include "core/tasks/file_md5_thread.h"

#include "core/logging/logger.h"

#include <QCryptographicHash>
#include <QFile>

using namespace Qt::StringLiterals;

FileMd5Thread::FileMd5Thread(const QString &fileResolvedPath, QObject *parent)
    : QThread(parent),
      fileResolvedPath(fileResolvedPath)
{
    setObjectName(u"FileMd5Thread"_s);
}

FileMd5Thread::~FileMd5Thread()
{
    // Destroying a QThread that still runs is fatal, so the destructor waits; the request ends the
    // loop at its next chunk.
    requestInterruption();
    wait();
}

QString FileMd5Thread::fileMD5(const QString &path, QString *error, const std::function<bool()> &interrupted)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Md5);
    QByteArray chunk(65536, Qt::Uninitialized);
    for (;;) {
        if (interrupted && interrupted())
            return {};
        const qint64 read = file.read(chunk.data(), chunk.size());
        if (read < 0) {
            if (error)
                *error = file.errorString();
            return {};
        }
        // An empty file ends here at once and gets the digest of no data, not an empty text.
        if (read == 0)
            break;
        hash.addData(QByteArrayView(chunk.constData(), read));
    }
    return QString::fromLatin1(hash.result().toHex());
}

void FileMd5Thread::run()
{
    QString error;
    const QString md5 = fileMD5(fileResolvedPath, &error, [this] { return isInterruptionRequested(); });
    // An interruption also gives an empty digest, so it is tested first; otherwise it would be
    // reported as a failed read.
    if (isInterruptionRequested())
        return;
    if (md5.isEmpty()) {
        SPDLOG_WARN("MD5 of {} failed: {}", fileResolvedPath, error);
        Q_EMIT gotWrong(error);
        return;
    }
    Q_EMIT returnMD5(md5);
}
