/*
 * Installs the build into a temporary prefix with "cmake --install", checks the installed files,
 * and starts the real program to see where it keeps its configuration, log and records.
 * initTestCase() sets m_prefix and m_bin, on which the other tests rely. programFolder() prepares
 * a home of its own for each case, places a configuration file where the program should look, runs
 * the program and judges it by its log and by what changed on disk. When the tests run as root,
 * the program is started under an unprivileged id.
 */
#include "core/platform/install_layout.h"
#include "test_helpers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Root may write anywhere, so the program then runs as nobody: folder rights mean
// for it what they mean for a user.
constexpr uid_t unprivilegedId = 65534;
// The effective id decides, since that is what the kernel checks for chown and for dropping
// rights.
bool runsAsRoot()
{
    return ::geteuid() == 0;
}

// Hands a folder and its contents to the id the program will run under; without root there is
// nothing to change. A failing QVERIFY only leaves this helper, so the caller has to look at
// QTest::currentTestFailed() afterwards.
void giveToRunner(const QString &folder)
{
    if (!runsAsRoot())
        return;
    const QByteArray top = QFile::encodeName(folder);
    // The iterator below lists the contents but not the folder itself, so that one is changed
    // here.
    QVERIFY(::chown(top.constData(), unprivilegedId, unprivilegedId) == 0);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        QVERIFY(::chown(QFile::encodeName(it.next()).constData(), unprivilegedId, unprivilegedId) == 0);
}

// Includes hidden and system entries, so a stray dot file shows up too. entryList() sorts by name
// by default, which lets two results be compared directly.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Reads the file anew on each call, because programFolder() polls it while the program is still
// writing.
QString logOf(const QString &folder)
{
    return QString::fromUtf8(fileContent(folder + u"/Orbalin 运行日志.log"_s));
}

} // namespace

class TestInstalledProgram : public QObject
{
    Q_OBJECT

    // A temporary prefix that the program, also when run as nobody, can reach.
    QTemporaryDir m_root;
    QString m_prefix;
    QString m_bin;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // QTemporaryDir creates its folder for the owner alone. Without read and search rights for
        // others, the program running as nobody could not reach its own executable.
        QVERIFY(QFile::setPermissions(m_root.path(), QFile::permissions(m_root.path()) | QFile::ReadOther
                                                         | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup));
        m_prefix = m_root.filePath(u"prefix"_s);
        m_bin = m_prefix + u"/bin"_s;
        QProcess install;
        install.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        install.start(QStringLiteral(ORBALIN_CMAKE),
                      {u"--install"_s, QStringLiteral(ORBALIN_BINARY_DIR), u"--prefix"_s, m_prefix});
        QVERIFY(install.waitForFinished(120000));
        QCOMPARE(install.exitCode(), 0);
#ifdef ORBALIN_TEST_PLUGIN_MODULE
        // Where another package would put a plugin for the installed program.
        const QString plugins = installedPluginFolder(m_bin);
        QVERIFY(QDir().mkpath(plugins));
        QVERIFY(QFile::copy(QStringLiteral(ORBALIN_TEST_PLUGIN_MODULE), plugins + u"/hello_plugin.so"_s));
#endif
    }

    // The installed files, and nothing of the gallery, the tests or the examples.
    void installedFiles()
    {
        // An exact comparison: any further entry in bin/ fails. The share/ and include/ files
        // below are only checked for presence.
        QCOMPARE(entriesOf(m_bin), (QStringList{u"orbalin"_s, u"orbalin-cli"_s}));
        const QDir prefix(m_prefix);
        const QString id = desktopEntryId();
        QVERIFY(isInstalledCopy(m_bin));
        QStringList expected = {
            u"share/metainfo/"_s + id + u".metainfo.xml"_s,
            u"share/icons/hicolor/scalable/apps/"_s + id + u".svg"_s,
            u"share/man/man1/orbalin.1.gz"_s,
            u"share/man/man1/orbalin-cli.1.gz"_s,
            u"share/doc/orbalin/copyright"_s,
            u"include/orbalin/app/common/plugin_base.h"_s,
            u"include/orbalin/core/plugins/plugin_base.h"_s,
        };
        for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
            const QString icon = u"share/icons/hicolor/%1x%1/apps/"_s.arg(size) + id + u".png"_s;
            expected.append(icon);
            // Reads the picture itself, so an icon stored under the wrong size is caught. A
            // missing or unreadable file gives an empty image of size 0x0 and fails here as well.
            QCOMPARE(QImage(prefix.filePath(icon)).size(), QSize(size, size));
        }
        for (const QString &file : expected)
            QVERIFY2(QFileInfo(prefix.filePath(file)).isFile(), qPrintable(file));
    }

    void desktopFilesValidate_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("arguments");
        // Qt Test calls the data function after initTestCase(), so m_prefix is already set.
        const QDir share(m_prefix + u"/share"_s);
        const QString id = desktopEntryId();
        QTest::newRow("desktop entry") << u"desktop-file-validate"_s
                                       << QStringList{share.filePath(u"applications/"_s + id + u".desktop"_s)};
        QTest::newRow("metainfo") << u"appstreamcli"_s
                                  << QStringList{u"validate"_s, u"--no-net"_s,
                                                 share.filePath(u"metainfo/"_s + id + u".metainfo.xml"_s)};
    }

    void desktopFilesValidate()
    {
        QFETCH(QString, tool);
        QFETCH(QStringList, arguments);
        const QString program = QStandardPaths::findExecutable(tool);
        if (program.isEmpty())
            QSKIP(qPrintable(tool + u" is not installed (scripts/install-deps.sh installs it)"_s));
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        QVERIFY(process.waitForFinished(60000));
        const QByteArray output = process.readAll();
        // The exit code means something only after a normal exit, so both are checked.
        QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, output.constData());
    }

    // Where the installed program and portable copies keep their configuration, log and
    // records, started as a user starts them.
    void programFolder_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("installed, its folder not writable") << u"installed"_s;
        QTest::newRow("portable copy") << u"portable"_s;
        QTest::newRow("portable copy in a read-only folder") << u"read-only"_s;
    }

    void programFolder()
    {
        QFETCH(QString, kind);
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const QString home = base.filePath(u"home"_s);
        const QString tmp = base.filePath(u"tmp"_s);
        const QString runtime = base.filePath(u"runtime"_s);
        // The default data location under HOME. It applies only because XDG_DATA_HOME is removed
        // from the environment below.
        const QString dataFolder = home + u"/.local/share/Orbalin"_s;
        for (const QString &folder : {home, tmp, runtime})
            QVERIFY(QDir().mkpath(folder));
        // The runtime folder must belong to the user and be closed to others; Qt complains about
        // other rights.
        QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        QString exeFolder = m_bin;
        // Both portable kinds copy just the executable into a folder of their own, away from the
        // installed prefix.
        if (kind != u"installed"_s) {
            exeFolder = base.filePath(u"portable"_s);
            QVERIFY(QDir().mkpath(exeFolder));
            QVERIFY(QFile::copy(m_bin + u"/orbalin"_s, exeFolder + u"/orbalin"_s));
        }
        // Only the writable portable copy is expected to use its own folder; "installed" and
        // "read-only" both fall back to the data folder.
        const bool beside = kind == u"portable"_s;
        const QString programFolder = beside ? exeFolder : dataFolder;

        // No update check (it would leave this machine), and one value the program must
        // correct, so the log shows which configuration file it read.
        QVERIFY(QDir().mkpath(programFolder));
        const QJsonObject config{{u"Software"_s, QJsonObject{{u"CheckUpdateAtStartUp"_s, false}}},
                                 {u"Download"_s, QJsonObject{{u"MaxBlockNum"_s, 999}}}};
        QVERIFY(writeFile(programFolder + u"/Orbalin 配置文件.json"_s, QJsonDocument(config).toJson()));
        // Comes after the configuration file is written, so that the file and the folders made
        // above change owner too. The installed prefix lies outside base and keeps its owner.
        giveToRunner(base.path());
        if (QTest::currentTestFailed())
            return;

        // Not writable for the program: owned by root when it runs as nobody, else no write bit.
        const QFileDevice::Permissions rights = QFile::permissions(exeFolder);
        // Declared after base, so it runs before base is deleted: a folder without write rights
        // could not be emptied. It also gives the shared m_bin its rights back.
        const auto restore = qScopeGuard([&] { QFile::setPermissions(exeFolder, rights); });
        if (kind != u"portable"_s)
            QVERIFY(QFile::setPermissions(
                exeFolder, rights & ~(QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup | QFile::WriteOther)));
        // Taken before the start, to show later that the program left nothing in a folder it may
        // not write to.
        const QStringList before = entriesOf(exeFolder);

        QProcessEnvironment env = programEnvironment(tmp);
        env.insert(u"HOME"_s, home);
        env.insert(u"XDG_RUNTIME_DIR"_s, runtime);
        for (const QString &name : {u"XDG_DATA_HOME"_s, u"XDG_CONFIG_HOME"_s, u"XDG_CACHE_HOME"_s})
            env.remove(name);
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(home);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        if (runsAsRoot()) {
            // Runs in the child between fork and exec. Groups and group id must go first, because
            // after setuid() the process no longer has the right to change them. _exit() ends the
            // child without running the exit handlers inherited from the test.
            process.setChildProcessModifier([] {
                if (::setgroups(0, nullptr) != 0 || ::setgid(unprivilegedId) != 0 || ::setuid(unprivilegedId) != 0)
                    ::_exit(126);
            });
        }
        process.start(exeFolder + u"/orbalin"_s, {});
        QVERIFY(process.waitForStarted(10000));
        const auto stop = [&] {
            process.kill();
            process.waitForFinished(10000);
        };
        // Runs on every way out, including a failed check, so no program is left behind. The
        // program is stopped before its log is read. After a normal stop() below, the second call
        // finds no running process and does nothing.
        const auto stopOnFailure = qScopeGuard([&] {
            stop();
            if (QTest::currentTestFailed())
                qWarning().noquote() << "exit code" << process.exitCode() << "log:\n" << logOf(programFolder);
        });

        // Plugins come last in start-up; the user's "plugins" folder does not exist.
        QTRY_VERIFY_WITH_TIMEOUT(logOf(programFolder).contains(u"Error loading plugins: "_s)
                                     || process.state() != QProcess::Running,
                                 90000);
        const bool installed = kind == u"installed"_s;
#ifdef ORBALIN_TEST_PLUGIN_MODULE
        // An installed copy also loads the plugins other packages installed.
        if (installed)
            QTRY_VERIFY_WITH_TIMEOUT(logOf(programFolder).contains(u"Loaded plugin: Hello"_s), 30000);
#endif
        QCOMPARE(process.state(), QProcess::Running);
        // Stopped before the final reading, so the log and the folders no longer change during the
        // checks.
        stop();

        const QString log = logOf(programFolder);
        // The line break is part of the match, so a longer path that merely starts with this
        // folder does not pass.
        QVERIFY2(log.contains(u"Program folder: "_s + programFolder + u'\n'), qPrintable(log));
        QVERIFY2(log.contains(u"MaxBlockNum = [999] is not valid"_s), qPrintable(log));
        QVERIFY(QFileInfo(programFolder + u"/Orbalin 记录文件"_s).isFile());
        // For the portable copy this test did not create the data folder, so its existence would
        // mean that the program did.
        if (beside)
            QVERIFY(!QFileInfo::exists(dataFolder));
        else
            QCOMPARE(entriesOf(exeFolder), before);
        // Portable copies must not pick up the plugin placed in the installed prefix.
        if (!installed)
            QVERIFY(!log.contains(u"Loaded plugin: "_s));
    }
};

QTEST_GUILESS_MAIN(TestInstalledProgram)
#include "test_installed_program.moc"
