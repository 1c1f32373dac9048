#include "app/platform/single_instance_guard.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSharedMemory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QString uniqueKey()
{
    return u"OrbalinGuardTest-"_s + QString::number(QRandomGenerator::global()->generate64(), 16);
}

// An instance that takes the key and dies without letting go, as after a crash:
// the kernel keeps its segment.
void crashedInstance(const QString &key)
{
    const pid_t child = fork();
    if (child == 0) {
        SingleInstanceGuard guard(key);
        _exit(guard.acquire() ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
}

} // namespace

class TestSingleInstanceGuard : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp;
    QTemporaryDir runtime;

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
