#include "core/platform/install_layout.h"
#include "kit/config/config_item.h"
#include "test_helpers.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A prefix with bin/ and, for an installed copy, the desktop entry where the program looks.
QString makePrefix(const QString &root, bool installed)
{
    const QString bin = root + u"/bin"_s;
    QDir().mkpath(bin);
    if (installed) {
        const QString entry = installedDesktopEntry(bin);
        QDir().mkpath(QFileInfo(entry).absolutePath());
        writeFile(entry, "[Desktop Entry]\n");
    }
    return bin;
}

} // namespace

class TestInstallLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void programFolder_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("beside");
        QTest::newRow("portable copy") << false << true;
        // Even where it could write (root, or a prefix in the user's home).
        QTest::newRow("installed copy") << true << false;
    }

    void programFolder()
    {
        QFETCH(bool, installed);
        QFETCH(bool, beside);
        QTemporaryDir dir;
        const QString bin = makePrefix(dir.filePath(u"prefix"_s), installed);
        const QString data = dir.filePath(u"home/.local/share/Orbalin"_s);

        QCOMPARE(isInstalledCopy(bin), installed);
        QCOMPARE(chooseProgramFolder(bin, data), beside ? bin : data);
        // Created on first start, only when used.
        QCOMPARE(QFileInfo(data).isDir(), !beside);
        // The write probe leaves nothing behind.
        QCOMPARE(QDir(bin).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    // A copy that keeps its files in the per-user data folder downloads into the user's
    // download folder; one that keeps them beside itself, into the working folder.
    void downloadFolderByKind()
    {
        QTemporaryDir dir;
        const QString data = dir.filePath(u"home/.local/share/Orbalin"_s);
        const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        QVERIFY(!downloads.isEmpty());
        QCOMPARE(defaultDownloadFolder(data, data), QDir::fromNativeSeparators(downloads));
        QCOMPARE(defaultDownloadFolder(data + u"/"_s, data), QDir::fromNativeSeparators(downloads));
        QCOMPARE(defaultDownloadFolder(dir.filePath(u"portable"_s), data),
                 QDir::fromNativeSeparators(QDir::currentPath()));

        // Taken as the setting's default before the file is read; a stored folder still wins.
        ConfigItem folder(u"Download"_s, u"DownloadFolder"_s, QDir::currentPath());
        folder.setDefaultValue(downloads);
        QCOMPARE(folder.value().toString(), downloads);
        folder.setValue(dir.path());
        folder.setDefaultValue(QDir::currentPath());
        QCOMPARE(folder.value().toString(), dir.path());
    }

    void pluginFolders()
    {
        QTemporaryDir dir;
        const QString portable = makePrefix(dir.filePath(u"portable"_s), false);
        const QString installed = makePrefix(dir.filePath(u"usr"_s), true);
        const QString data = dir.filePath(u"data"_s);
        QCOMPARE(::pluginFolders(portable, portable), QStringList{portable + u"/plugins"_s});
        // No plugin package installed: nothing to load from, nothing to complain about.
        QCOMPARE(::pluginFolders(data, installed), QStringList{data + u"/plugins"_s});
        QVERIFY(QDir().mkpath(installedPluginFolder(installed)));
        QCOMPARE(::pluginFolders(data, installed),
                 (QStringList{data + u"/plugins"_s, installedPluginFolder(installed)}));
        QVERIFY(installedPluginFolder(installed).startsWith(dir.filePath(u"usr/"_s)));
    }
};

QTEST_GUILESS_MAIN(TestInstallLayout)
#include "test_install_layout.moc"
