#include "core/platform/single_instance_guard.h"

#include "core/logging/logger.h"
#include "core/platform/instance_activation.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#ifndef Q_OS_WIN
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/un.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// What a second start sends on the socket.
constexpr char activateRequest[] = "activate\n";

} // namespace

SingleInstanceGuard::SingleInstanceGuard(const QString &key, QObject *parent)
    : QObject(parent),
      m_key(key),
      m_memory(key)
{
}

SingleInstanceGuard::~SingleInstanceGuard() = default;

bool SingleInstanceGuard::acquire()
{
    if (instanceAnswers() || !acquireSegment())
        return false;
    listen();
    return true;
}

bool SingleInstanceGuard::acquireSegment()
{
    if (m_memory.attach()) {
        if (attachedProcesses() > 1) {
            m_memory.detach();
            return false;
        }
        // The last detach removes the segment, so it can be created afresh.
        m_memory.detach();
    }
    const bool othersKey = m_memory.error() == QSharedMemory::PermissionDenied;
    // Two instances starting at the same moment: the loser sees AlreadyExists.
    if (m_memory.create(1))
        return true;
    // The key file went (a temporary-folder cleaner, a new folder whose file got
    // the old inode) while the crashed instance's segment stayed under its key.
    if (m_memory.error() == QSharedMemory::AlreadyExists && removeOrphanedSegment() && m_memory.create(1))
        return true;
    // Another user's segment or lock under the same key (a shared temporary folder, or a
    // key file that got the inode of another user's) is no instance of ours; the per-user
    // socket keeps our own instances apart.
    if (othersKey || m_memory.error() == QSharedMemory::PermissionDenied) {
        SPDLOG_DEBUG("The single-instance key is another user's; relying on the socket alone");
        return true;
    }
    return false;
}

#ifdef Q_OS_WIN
// The segment is a named kernel object that goes with its last process; the window
// message does the asking.
bool SingleInstanceGuard::instanceAnswers() const
{
    return false;
}

void SingleInstanceGuard::listen()
{
}

void SingleInstanceGuard::onNewConnection()
{
}

bool SingleInstanceGuard::activateRunningInstance() const
{
    return activateInstanceWindow(m_key);
}

QString SingleInstanceGuard::socketPath(const QString &)
{
    return {};
}

int SingleInstanceGuard::attachedProcesses() const
{
    return -1;
}

bool SingleInstanceGuard::removeOrphanedSegment() const
{
    return false;
}
#else
namespace {

// Qt's System V backend keys the segment by ftok(nativeKey, 'Q').
int segmentId(const QString &nativeKey)
{
    const key_t key = ftok(QFile::encodeName(nativeKey).constData(), 'Q');
    return key == -1 ? -1 : shmget(key, 0, 0400);
}

QString runtimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
        return runtime;
    return QDir::tempPath();
}

} // namespace

QString SingleInstanceGuard::socketPath(const QString &key)
{
    const QByteArray identity = key.toUtf8() + '\n' + QByteArray::number(getuid()) + '\n'
                                + QFile::encodeName(QDir::tempPath());
    const QByteArray hash = QCryptographicHash::hash(identity, QCryptographicHash::Sha1).toHex().left(16);
    const QString name = key.toLower() + u'-' + QString::fromLatin1(hash) + u".socket"_s;
    const QString path = runtimeFolder() + u'/' + name;
    // A Unix socket's address holds a short path only; past it, listening and connecting
    // fail, and a second start would no longer find the instance.
    constexpr qsizetype longestPath = sizeof(sockaddr_un::sun_path) - 1;
    if (QFile::encodeName(path).size() <= longestPath)
        return path;
    return u"/tmp/"_s + name;
}

bool SingleInstanceGuard::instanceAnswers() const
{
    // A hung instance still answers: the system accepts the connection for it.
    QLocalSocket probe;
    probe.connectToServer(socketPath(m_key));
    const bool answers = probe.waitForConnected(activationTimeoutMs);
    probe.abort();
    return answers;
}

void SingleInstanceGuard::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString path = socketPath(m_key);
    // Nobody answered on it, so a file there is a crashed instance's.
    QLocalServer::removeServer(path);
    if (!m_server->listen(path)) {
        qWarning("Cannot listen for a second start on %s: %s", qPrintable(path), qPrintable(m_server->errorString()));
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstanceGuard::onNewConnection);
}

void SingleInstanceGuard::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine())
                return;
            if (socket->readLine() == activateRequest) {
                SPDLOG_INFO("A second start asked for the window");
                Q_EMIT activationRequested();
            }
            socket->disconnectFromServer();
        });
    }
}

bool SingleInstanceGuard::activateRunningInstance() const
{
    QLocalSocket socket;
    socket.connectToServer(socketPath(m_key));
    if (!socket.waitForConnected(activationTimeoutMs))
        return false;
    socket.write(activateRequest);
    const bool sent = socket.waitForBytesWritten(activationTimeoutMs);
    socket.disconnectFromServer();
    return sent;
}

int SingleInstanceGuard::attachedProcesses() const
{
    const int id = segmentId(m_memory.nativeKey());
    shmid_ds info{};
    if (id == -1 || shmctl(id, IPC_STAT, &info) == -1)
        return -1;
    return int(info.shm_nattch);
}

bool SingleInstanceGuard::removeOrphanedSegment() const
{
    const int id = segmentId(m_memory.nativeKey());
    shmid_ds info{};
    if (id == -1 || shmctl(id, IPC_STAT, &info) == -1 || info.shm_nattch != 0)
        return false;
    return shmctl(id, IPC_RMID, nullptr) == 0;
}
#endif
