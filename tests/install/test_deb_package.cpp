/*
 * Builds the Debian package with CPack once, into a temporary folder, then checks that one file
 * from several sides: its control fields, its list of paths, the unpacked command-line program and
 * lintian's verdict. initTestCase() must succeed first, because it stores the path in m_deb that
 * the later tests read. External tools go through run(), which reduces a process to an exit code
 * and its standard output.
 */
#include "core/platform/install_layout.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

struct Result
{
    // Stays -1 when the tool did not start, ran out of time or crashed, so a comparison with 0
    // fails in those cases too.
    int exitCode = -1;
    QString output;
};

// Blocks until the tool ends. With the default separate channels its error output is not returned;
// callers that want it in a failure message pass MergedChannels.
Result run(const QString &tool, const QStringList &arguments,
           QProcess::ProcessChannelMode channels = QProcess::SeparateChannels)
{
    QProcess process;
    process.setProcessChannelMode(channels);
    process.start(tool, arguments);
    // waitForFinished() also returns false when the tool could not be started. The limit is four
    // minutes, since building the package runs through here as well.
    if (!process.waitForFinished(240000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
}

} // namespace

// The .deb that `make package` builds.
class TestDebPackage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    QString m_deb;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        const QString config = QStringLiteral(ORBALIN_BINARY_DIR "/CPackConfig.cmake");
        const Result cpack = run(QStringLiteral(ORBALIN_CPACK),
                                 {u"-G"_s, u"DEB"_s, u"--config"_s, config, u"-B"_s, m_folder.path()},
                                 QProcess::MergedChannels);
        QVERIFY2(cpack.exitCode == 0, qPrintable(cpack.output));
        // The name filter and QDir::Files leave out the working folders CPack creates beside the
        // package. The size check returns before first() could be called on an empty list.
        const QStringList debs = QDir(m_folder.path()).entryList({u"*.deb"_s}, QDir::Files);
        QCOMPARE(debs.size(), 1);
        m_deb = m_folder.filePath(debs.first());
    }

    void controlFields()
    {
        // Asked from dpkg, so the test holds on each architecture it is built for.
        const QString arch = run(u"dpkg"_s, {u"--print-architecture"_s}).output.trimmed();
        QCOMPARE(QFileInfo(m_deb).fileName(), u"orbalin_%1_%2.deb"_s.arg(QStringLiteral(ORBALIN_TEST_VERSION), arch));
        const QStringList fields = {u"Package"_s,  u"Version"_s,  u"Architecture"_s, u"Maintainer"_s, u"Section"_s,
                                    u"Priority"_s, u"Homepage"_s, u"Depends"_s,      u"Recommends"_s, u"Description"_s};
        // With several fields named, dpkg-deb prints "Name: value" lines; with a single one it
        // would print the bare value, which the loop below could not split.
        const Result control = run(u"dpkg-deb"_s, QStringList{u"--field"_s, m_deb} + fields);
        QCOMPARE(control.exitCode, 0);
        QMap<QString, QString> value;
        QString last;
        // "Section: net" has its colon at 7, so mid(9) gives "net". A line starting with a space
        // continues the field in last, as in a long Description, and is appended with its line
        // break. The empty piece after the final line break matches neither branch.
        for (const QString &line : control.output.split(u'\n')) {
            if (line.startsWith(u' '))
                value[last] += u'\n' + line;
            else if (const qsizetype colon = line.indexOf(u": "_s); colon > 0)
                value[last = line.left(colon)] = line.mid(colon + 2);
        }
        QCOMPARE(value.value(u"Package"_s), u"orbalin"_s);
        QCOMPARE(value.value(u"Version"_s), QStringLiteral(ORBALIN_TEST_VERSION));
        QCOMPARE(value.value(u"Architecture"_s), arch);
        QCOMPARE(value.value(u"Maintainer"_s), QStringLiteral(ORBALIN_TEST_MAINTAINER));
        QCOMPARE(value.value(u"Section"_s), u"net"_s);
        QCOMPARE(value.value(u"Priority"_s), u"optional"_s);
        QCOMPARE(value.value(u"Homepage"_s), QStringLiteral(ORBALIN_AUTHOR_URL));
        // Computed from the executables' shared libraries, with versions.
        const QString depends = value.value(u"Depends"_s);
        // The "(>=" is part of the match, so a dependency without a minimum version fails.
        // libspdlog1 is matched by the start of its name alone.
        for (const QString &library :
             {u"libc6 (>="_s, u"libqt6widgets6 (>="_s, u"libqt6websockets6 (>="_s, u"libcurl4 (>="_s, u"libspdlog1"_s})
            QVERIFY2(depends.contains(library), qPrintable(depends));
        QVERIFY(value.value(u"Recommends"_s).contains(u"qt6-qpa-plugins"_s));
        const QStringList description = value.value(u"Description"_s).split(u'\n');
        // The first line is the short summary; at least three continuation lines must follow it.
        QVERIFY2(description.size() > 3 && description.first().size() < 80, qPrintable(description.join(u'\n')));
    }

    void fileList()
    {
        const Result listing = run(u"dpkg-deb"_s, {u"--contents"_s, m_deb});
        QCOMPARE(listing.exitCode, 0);
        QStringList files;
        for (const QString &line : listing.output.split(u'\n', Qt::SkipEmptyParts)) {
            // simplified() collapses the padding, which leaves mode, owner, size, date, time and
            // path, so the path is column 5.
            const QStringList columns = line.simplified().split(u' ');
            QVERIFY2(columns.size() >= 6 && columns.at(1) == u"root/root"_s, qPrintable(line));
            // Folders, whose mode starts with "d", are checked for their owner but not listed.
            if (!columns.first().startsWith(u'd'))
                files.append(columns.at(5));
        }
        const QString id = desktopEntryId();
        // The whole list is compared, so an unexpected extra file fails just like a missing one.
        QStringList expected = {
            u"./etc/chromium/native-messaging-hosts/org.orbalin.pairing.json"_s,
            u"./etc/opt/chrome/native-messaging-hosts/org.orbalin.pairing.json"_s,
            u"./etc/opt/edge/native-messaging-hosts/org.orbalin.pairing.json"_s,
            u"./usr/bin/orbalin"_s,
            u"./usr/bin/orbalin-cli"_s,
            u"./usr/include/orbalin/app/common/plugin_base.h"_s,
            u"./usr/include/orbalin/core/plugins/plugin_base.h"_s,
            u"./usr/share/applications/"_s + id + u".desktop"_s,
            u"./usr/share/doc/orbalin/changelog.gz"_s,
            u"./usr/share/doc/orbalin/copyright"_s,
            u"./usr/share/lintian/overrides/orbalin"_s,
            u"./usr/share/icons/hicolor/scalable/apps/"_s + id + u".svg"_s,
            u"./usr/share/man/man1/orbalin-cli.1.gz"_s,
            u"./usr/share/man/man1/orbalin.1.gz"_s,
            u"./usr/share/metainfo/"_s + id + u".metainfo.xml"_s,
        };
        for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512})
            expected.append(u"./usr/share/icons/hicolor/%1x%1/apps/"_s.arg(size) + id + u".png"_s);
        // Both lists are sorted because the order inside the archive does not matter.
        expected.sort();
        files.sort();
        QCOMPARE(files, expected);
    }

    // The stripped executable still runs, with the libraries the package depends on.
    void packagedProgramRuns()
    {
        // Extracting needs no root rights and runs no maintainer scripts; the shared libraries
        // come from the system running the test.
        QTemporaryDir root;
        QCOMPARE(run(u"dpkg-deb"_s, {u"--extract"_s, m_deb, root.path()}).exitCode, 0);
        const Result version = run(root.filePath(u"usr/bin/orbalin-cli"_s), {u"--version"_s});
        QCOMPARE(version.exitCode, 0);
        QCOMPARE(version.output.trimmed(), u"orbalin-cli "_s + QStringLiteral(ORBALIN_TEST_VERSION));
    }

    void lintianFindsNoError()
    {
        const QString lintian = QStandardPaths::findExecutable(u"lintian"_s);
        if (lintian.isEmpty())
            QSKIP("lintian is not installed (scripts/install-deps.sh installs it)");
        // With this option warnings do not change the exit code, only errors do.
        const Result result = run(lintian, {u"--fail-on"_s, u"error"_s, m_deb}, QProcess::MergedChannels);
        // Warnings and notes stay visible in the test's output.
        qInfo().noquote() << "lintian:" << (result.output.isEmpty() ? u"(nothing to say)"_s : result.output);
        QCOMPARE(result.exitCode, 0);
        // MultilineOption lets ^ match at the start of each line, not just at the start of the
        // output.
        QVERIFY2(!result.output.contains(QRegularExpression(u"^E: "_s, QRegularExpression::MultilineOption)),
                 qPrintable(result.output));
    }
};

QTEST_GUILESS_MAIN(TestDebPackage)
#include "test_deb_package.moc"
