/*
 * Checks the program's start at two levels: the startup helpers are called directly in the test
 * process, and the whole executable is run as a child in temporary folders. A child is observed
 * from outside, through its log file, its exit code and the files it leaves. The log is polled
 * with a timeout because the child writes it in its own time, and the plain checks after a poll
 * rely on lines that must already be there by then.
 */
#include "gui/startup.h"
#include "test_helpers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A program started in its own folder, with its own TMPDIR so that its
// single-instance segment is not shared with anything else on the machine.
class Instance
{
public:
    // Only prepares the process; the test calls start() itself. With an empty runtime,
    // XDG_RUNTIME_DIR stays as programEnvironment() gave it.
    Instance(const QString &folder, const QString &tmp, const QString &runtime = {},
             const QStringList &arguments = {u"--debug"_s})
    {
        QProcessEnvironment env = programEnvironment(tmp);
        if (!runtime.isEmpty())
            env.insert(u"XDG_RUNTIME_DIR"_s, runtime);
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(folder);
        process.setProgram(QStringLiteral(ORBALIN_EXECUTABLE));
        process.setArguments(arguments);
    }

    // Waits up to 5 s after the kill, so that the program has ended before the QProcess goes and
    // before the test's temporary folders, declared earlier and thus destroyed later, are removed.
    ~Instance()
    {
        process.kill();
        process.waitForFinished(5000);
    }

    QProcess process;
};

QString logText(const QString &folder)
{
    QFile file(folder + u"/Orbalin 运行日志.log"_s);
    // A log that can't be opened reads as empty, so a test may start polling before the program
    // has created it.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void flags()
    {
        char program[] = "orbalin", debug[] = "--debug", other[] = "--debugger";
        // The near miss comes first: with a count of 2 only "--debugger" is in reach, so a match
        // by prefix would fail the second check.
        char *argv[] = {program, other, debug};
        QVERIFY(startup::hasFlag(3, argv, "--debug"));
        QVERIFY(!startup::hasFlag(2, argv, "--debug"));
        QVERIFY(!startup::hasFlag(3, argv, "--silence"));
    }

    void zoom_data()
    {
        QTest::addColumn<QVariant>("scale");
        QTest::addColumn<QByteArray>("factor");
        QTest::newRow("Auto") << QVariant(u"Auto"_s) << QByteArray();
        QTest::newRow("1") << QVariant(1) << QByteArray("1");
        QTest::newRow("1.25") << QVariant(1.25) << QByteArray("1.25");
        QTest::newRow("1.5") << QVariant(1.5) << QByteArray("1.5");
        QTest::newRow("2") << QVariant(2.0) << QByteArray("2");
    }

    void zoom()
    {
        QFETCH(QVariant, scale);
        QFETCH(QByteArray, factor);
        // The variables outlive a data row, so each row clears what the one before it set.
        qunsetenv("QT_SCALE_FACTOR");
        qunsetenv("QT_ENABLE_HIGHDPI_SCALING");
        startup::applyZoom(scale);
        QCOMPARE(qgetenv("QT_SCALE_FACTOR"), factor);
        // "Auto" must leave both variables unset or empty, while a number, 1 included, also turns
        // Qt's own scaling off.
        QCOMPARE(qgetenv("QT_ENABLE_HIGHDPI_SCALING"), factor.isEmpty() ? QByteArray() : QByteArray("0"));
    }

    // A silent start on a desktop without a tray (offscreen has none) keeps its window;
    // a second start, even after a cleaner emptied the temporary folder, exits with -1
    // and brings the first one's window forward; a crashed instance is taken over.
    void singleInstance()
    {
        QTemporaryDir folder, tmp, runtime;
        QVERIFY(writeFile(folder.filePath(u"Orbalin 记录文件"_s), {}));
        const QStringList silent{u"--debug"_s, u"--silence"_s};
        Instance first(folder.path(), tmp.path(), runtime.path(), silent);
        first.process.start();
        const QString ready = u"No system tray: the window stays shown despite --silence"_s;
        QTRY_VERIFY_WITH_TIMEOUT(logText(folder.path()).contains(ready), 20000);
        QVERIFY(logText(folder.path()).contains(u"Orbalin is launched at "_s));
        QCOMPARE(QFile(folder.filePath(u"Orbalin 记录文件"_s)).size(), 0);
        // Once per start, and one error line for the missing plugins folder.
        QCOMPARE(logText(folder.path()).count(u"Unfinished Task is following:[]"_s), 1);
        QCOMPARE(logText(folder.path()).count(u"Error loading plugins: "_s), 1);
        QVERIFY(logText(folder.path()).contains(QRegularExpression(u"\\[error\\][^\n]* Error loading plugins: "_s)));

        // Qt lists sockets as system files and dot files as hidden ones, hence both extra filters.
        for (const QString &name : QDir(tmp.path()).entryList(QDir::Files | QDir::System | QDir::Hidden))
            QVERIFY(QFile::remove(tmp.filePath(name)));
        Instance second(folder.path(), tmp.path(), runtime.path());
        second.process.start();
        QVERIFY(second.process.waitForFinished(20000));
        // The exit code -1 keeps only its low 8 bits on Unix: 255.
        QCOMPARE(second.process.exitCode(), 255);
        QTRY_VERIFY_WITH_TIMEOUT(logText(folder.path()).contains(u"A second start asked for the window"_s), 20000);
        QCOMPARE(logText(folder.path()).count(u"Orbalin is launched at "_s), 1);
        QCOMPARE(first.process.state(), QProcess::Running);

        // A crashed instance leaves its segment and socket behind; the next start takes over.
        first.process.kill();
        // The next start must find the first process dead, or it would be refused like the second.
        QVERIFY(first.process.waitForFinished(5000));
        Instance third(folder.path(), tmp.path(), runtime.path());
        third.process.start();
        // The count goes from 1 to 2 because the new start appends to the same log.
        QTRY_COMPARE_WITH_TIMEOUT(logText(folder.path()).count(u"Orbalin is launched at "_s), 2, 20000);
        QCOMPARE(third.process.state(), QProcess::Running);
    }

    void configuredZoomAndDamagedFile()
    {
        QTemporaryDir folder, tmp;
        const QString config = folder.filePath(u"Orbalin 配置文件.json"_s);
        // One usable value beside one of the wrong type: the zoom must still apply, while the bad
        // entry is named in the log and a ".bad" file appears.
        QVERIFY(writeFile(config, R"({"Personalization": {"DpiScale": 1.5}, "Download": {"MaxBlockNum": "many"}})"));

        Instance instance(folder.path(), tmp.path());
        instance.process.start();
        QTRY_VERIFY_WITH_TIMEOUT(logText(folder.path()).contains(u"QT_ENABLE_HIGHDPI_SCALING=0, QT_SCALE_FACTOR=1.5"_s),
                                 20000);
        QVERIFY(logText(folder.path()).contains(u"Orbalin is launched at "_s));
        QVERIFY(logText(folder.path()).contains(u"Download/MaxBlockNum"_s));
        QVERIFY(QFile::exists(config + u".bad"_s));
    }
};

// No GUI application is needed here: windows exist only in the child processes.
QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"
