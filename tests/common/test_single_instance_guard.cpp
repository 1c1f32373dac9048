#include "app/platform/single_instance_guard.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSharedMemory>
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

private Q_SLOTS:
    void initTestCase()
    {
        // The segment's key file lives in the temporary folder.
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    }

    void secondInstanceIsRefused()
    {
        const QString key = uniqueKey();
        SingleInstanceGuard first(key);
        QVERIFY(first.acquire());
        SingleInstanceGuard second(key);
        QVERIFY(!second.acquire());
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
