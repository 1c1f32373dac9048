#include "core/platform/single_instance_guard.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSharedMemory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

QString uniqueKey()
{
    return u"OrbalinGuardTest-"_s + QString::number(QRandomGenerator::global()->generate64(), 16);
}

// Runs work in a child process, which ends it with _exit (so nothing of the child is
// destroyed on the way out), and checks that it exited with 0.
void childSucceeds(const std::function<void()> &work)
{
    const pid_t child = fork();
    if (child == 0) {
        work();
        _exit(127);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
}

// An instance that takes the key and dies without letting go, as after a crash:
// the kernel keeps its segment.
void crashedInstance(const QString &key)
{
    childSucceeds([&key] {
        SingleInstanceGuard guard(key);
        _exit(guard.acquire() ? 0 : 1);
    });
}

} // namespace

class TestSingleInstanceGuard : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp;
    QTemporaryDir runtime;
    QTemporaryDir otherRuntime; // a second user's, beside ours so its socket name stays short

private Q_SLOTS:
    void initTestCase()
    {
        // The segment's key file lives in the temporary folder, the socket in the runtime folder.
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }

    void secondInstanceIsRefused()
    {
        const QString key = uniqueKey();
        SingleInstanceGuard first(key);
        QVERIFY(first.acquire());
        SingleInstanceGuard second(key);
        QVERIFY(!second.acquire());
    }

    // A temporary-folder cleaner empties the folder while the instance runs: a second
    // start is still refused, and its request for the window reaches the instance.
    void holdsWhateverTheTemporaryFolderHolds()
    {
        const QString key = uniqueKey();
        SingleInstanceGuard first(key);
        QVERIFY(first.acquire());
        QVERIFY(SingleInstanceGuard::socketPath(key).startsWith(runtime.path() + u'/'));
        QVERIFY(QFile::exists(QSharedMemory(key).nativeKey()));
        for (const QString &name : QDir(tmp.path()).entryList(QDir::Files | QDir::System | QDir::Hidden))
            QVERIFY(QFile::remove(tmp.filePath(name)));
        QVERIFY(!QFile::exists(QSharedMemory(key).nativeKey()));

        QSignalSpy activations(&first, &SingleInstanceGuard::activationRequested);
        SingleInstanceGuard second(key);
        QVERIFY(!second.acquire());
        QVERIFY(second.activateRunningInstance());
        QVERIFY(activations.wait(10000));
    }

    // Runtime and temporary folders too long for a socket's address: a second start still
    // finds the instance and its request for the window arrives.
    void longFoldersStillActivate()
    {
        QTemporaryDir deep;
        const QString longFolder = deep.filePath(QString(120, u'd'));
        QVERIFY(QDir().mkpath(longFolder));
        qputenv("TMPDIR", QFile::encodeName(longFolder));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(longFolder));
        const auto restore = qScopeGuard([this] {
            qputenv("TMPDIR", QFile::encodeName(tmp.path()));
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        });
        const QString key = uniqueKey();
        QVERIFY(QFile::encodeName(SingleInstanceGuard::socketPath(key)).size() < 108);
        SingleInstanceGuard first(key);
        QVERIFY(first.acquire());
        QSignalSpy activations(&first, &SingleInstanceGuard::activationRequested);
        SingleInstanceGuard second(key);
        QVERIFY(!second.acquire());
        QVERIFY(second.activateRunningInstance());
        QVERIFY(activations.wait(10000));
    }

    // Programs with their own temporary folder are separate instances, as with the segment.
    void temporaryFolderSeparatesInstances()
    {
        const QString path = SingleInstanceGuard::socketPath(u"Orbalin"_s);
        QTemporaryDir other;
        qputenv("TMPDIR", QFile::encodeName(other.path()));
        const QString otherPath = SingleInstanceGuard::socketPath(u"Orbalin"_s);
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
        QVERIFY(path != otherPath);
        QCOMPARE(SingleInstanceGuard::socketPath(u"Orbalin"_s), path);
    }

    // Another user's instance with the same temporary folder (or a segment whose key file
    // got the inode of another user's) must not keep this user's program from starting.
    void otherUsersSegmentIsNoInstance()
    {
        if (geteuid() != 0)
            QSKIP("needs root to start the second user's program");
        constexpr uid_t nobody = 65534;
        QTemporaryDir shared;
        // It lies in this test's own temporary folder, which the other user must pass through.
        QVERIFY(chmod(QFile::encodeName(tmp.path()).constData(), 0711) == 0);
        QVERIFY(chmod(QFile::encodeName(shared.path()).constData(), 01777) == 0);
        QVERIFY(chown(QFile::encodeName(otherRuntime.path()).constData(), nobody, nobody) == 0);
        qputenv("TMPDIR", QFile::encodeName(shared.path()));
        const QString key = uniqueKey();
        SingleInstanceGuard rootsInstance(key);
        const bool held = rootsInstance.acquire();
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
        QVERIFY(held);

        childSucceeds([&] {
            if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)
                _exit(2);
            qputenv("TMPDIR", QFile::encodeName(shared.path()));
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(otherRuntime.path()));
            SingleInstanceGuard guard(key);
            _exit(guard.acquire() ? 0 : 1);
        });
    }

    void crashedInstanceIsTakenOver_data()
    {
        QTest::addColumn<bool>("keyFileRemoved");
        QTest::newRow("key file kept") << false;
        QTest::newRow("key file gone") << true;
    }

    void crashedInstanceIsTakenOver()
    {
        QFETCH(bool, keyFileRemoved);
        const QString key = uniqueKey();
        crashedInstance(key);
        if (QTest::currentTestFailed())
            return;
        if (keyFileRemoved) {
            // Recreated with another inode, the file would key another segment;
            // only its removal makes the stale segment unreachable by attaching.
            QVERIFY(QFile::remove(QSharedMemory(key).nativeKey()));
        }
        SingleInstanceGuard restarted(key);
        QVERIFY(restarted.acquire());
        SingleInstanceGuard another(key);
        QVERIFY(!another.acquire());
    }
};

QTEST_GUILESS_MAIN(TestSingleInstanceGuard)
#include "test_single_instance_guard.moc"
