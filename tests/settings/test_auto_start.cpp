#include "core/platform/auto_start.h"
#include "core/platform/install_layout.h"
#include "engine/net/proxy_parts.h"
#include "test_helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Sets or clears an environment variable for one scope.
class EnvGuard
{
public:
    EnvGuard(const char *name, const QByteArray &value) : m_name(name), m_had(qEnvironmentVariableIsSet(name))
    {
        m_old = qgetenv(name);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~EnvGuard()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

class TestAutoStart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void linuxEntryBytes()
    {
        const QByteArray pad(24, ' ');
        const QByteArray expected = "[Desktop Entry]\n" + pad + "Type=Application\n" + pad + "Version=3.4.2\n" + pad
                                    + "Name=Orbalin 3\n" + pad
                                    + "Comment=Download manager that fetches HTTP and HTTPS files in parallel ranges\n"
                                    + pad + "Exec=\"/opt/Orbalin 3/orbalin\" --silence\n" + pad
                                    + "StartupNotify=false\n" + pad + "Terminal=false\n" + pad;
        QCOMPARE(linuxAutoStartEntry(u"/opt/Orbalin 3/orbalin"_s).toUtf8(), expected);
    }

    void linuxExecQuotesReservedCharacters()
    {
        // '$' and '"' keep a backslash after the string rules; '%' is doubled.
        const QString entry = linuxAutoStartEntry(u"/opt/a$b\"c%d/orbalin"_s);
        QVERIFY2(entry.contains(u"Exec=\"/opt/a\\\\$b\\\\\"c%%d/orbalin\" --silence\n"_s), qPrintable(entry));
    }

    void macEntryBytes()
    {
        const QByteArray pad(32, ' ');
        const QByteArray expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + pad
                                    + "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                    + pad + "<plist version=\"1.0\">\n" + pad + "<dict>\n" + pad + "<key>Label</key>\n"
                                    + pad + "<string>app.orbalin</string>\n" + pad + "<key>ProgramArguments</key>\n"
                                    + pad + "<array>\n" + pad
                                    + "<string>/Applications/Orbalin.app/Contents/MacOS/Orbalin</string>\n" + pad
                                    + "<string>--silence</string>\n" + pad + "</array>\n" + pad
                                    + "<key>RunAtLoad</key>\n" + pad + "<true/>\n" + pad + "</dict>\n" + pad
                                    + "</plist>";
        QCOMPARE(macAutoStartEntry(u"/Applications/Orbalin.app/Contents/MacOS/Orbalin"_s).toUtf8(), expected);
        QVERIFY(macAutoStartEntry(u"/Apps/R&D/<x>"_s).contains(u"<string>/Apps/R&amp;D/&lt;x&gt;</string>"_s));
    }

    void windowsCommand_data()
    {
        QTest::addColumn<QString>("exePath");
        QTest::addColumn<QString>("command");
        QTest::newRow("forward slashes") << u"C:/Program Files/Orbalin/Orbalin.exe"_s
                                         << u"\"C:\\Program Files\\Orbalin\\Orbalin.exe\" --silence"_s;
        QTest::newRow("unicode folder") << u"D:/下载/Orbalin.exe"_s << u"\"D:\\下载\\Orbalin.exe\" --silence"_s;
    }

    void windowsCommand()
    {
        QFETCH(QString, exePath);
        QFETCH(QString, command);
        QCOMPARE(windowsAutoStartCommand(exePath), command);
    }

    void entryPathsFollowTheUsersFolders()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const EnvGuard home("HOME", dir.filePath(u"home"_s).toUtf8());
        const QString portable = dir.filePath(u"portable/orbalin"_s);
        {
            const EnvGuard xdg("XDG_CONFIG_HOME", dir.filePath(u"xdg"_s).toUtf8());
            QCOMPARE(linuxAutoStartFilePath(portable), dir.filePath(u"xdg/autostart/orb3.desktop"_s));
        }
        {
            const EnvGuard xdg("XDG_CONFIG_HOME", QByteArray());
            QCOMPARE(linuxAutoStartFilePath(portable), dir.filePath(u"home/.config/autostart/orb3.desktop"_s));
        }
        {
            // Relative values are not valid XDG folders.
            const EnvGuard xdg("XDG_CONFIG_HOME", "relative/config");
            QCOMPARE(linuxAutoStartFilePath(portable), dir.filePath(u"home/.config/autostart/orb3.desktop"_s));
        }
        QCOMPARE(macAutoStartFilePath(), dir.filePath(u"home/Library/LaunchAgents/app.orbalin.plist"_s));
    }

    // An installed copy's entry carries the name of its installed desktop entry.
    void installedCopyEntryIsNamedAfterItsDesktopEntry()
    {
        QTemporaryDir dir;
        const EnvGuard xdg("XDG_CONFIG_HOME", dir.filePath(u"xdg"_s).toUtf8());
        const QString bin = dir.filePath(u"prefix/bin"_s);
        const QString entry = installedDesktopEntry(bin);
        QVERIFY(QDir().mkpath(bin) && QDir().mkpath(QFileInfo(entry).absolutePath()));
        QVERIFY(writeFile(entry, "[Desktop Entry]\n"));
        QCOMPARE(linuxAutoStartFilePath(bin + u"/orbalin"_s),
                 dir.filePath(u"xdg/autostart/"_s + desktopEntryId() + u".desktop"_s));
    }

    void writeCreatesMissingFoldersAndRemoveDeletes()
    {
        QTemporaryDir dir;
        const EnvGuard home("HOME", dir.path().toUtf8());
        const QString plist = macAutoStartFilePath();
        QVERIFY(!QFile::exists(dir.filePath(u"Library"_s)));
        writeAutoStartFile(plist, macAutoStartEntry(u"/x/Orbalin"_s));
        QCOMPARE(readAll(plist), macAutoStartEntry(u"/x/Orbalin"_s).toUtf8());
        // A second write replaces the whole content.
        writeAutoStartFile(plist, u"short"_s);
        QCOMPARE(readAll(plist), QByteArray("short"));
        removeAutoStartFile(plist);
        QVERIFY(!QFile::exists(plist));
        QVERIFY_THROWS_EXCEPTION(AutoStartError, removeAutoStartFile(plist));
    }

    // Switching off when the Run value is already gone is no failure; other statuses are.
    void runValueGone()
    {
        QVERIFY(::runValueGone(0));  // ERROR_SUCCESS
        QVERIFY(::runValueGone(2));  // ERROR_FILE_NOT_FOUND
        QVERIFY(!::runValueGone(5)); // ERROR_ACCESS_DENIED
    }

    void writeFailureThrows()
    {
        QTemporaryDir dir;
        const QString blocker = dir.filePath(u"file"_s);
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // A file where the folder should be.
        QVERIFY_THROWS_EXCEPTION(AutoStartError, writeAutoStartFile(blocker + u"/autostart/orb3.desktop"_s, u"x"_s));
    }

    void splitProxyText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::newRow("full") << u"http://127.0.0.1:7890"_s << u"http"_s << u"127.0.0.1"_s << u"7890"_s;
        QTest::newRow("socks5") << u"socks5://10.0.0.1:1080"_s << u"socks5"_s << u"10.0.0.1"_s << u"1080"_s;
        QTest::newRow("no scheme") << u"127.0.0.1:8080"_s << QString() << u"127.0.0.1"_s << u"8080"_s;
        QTest::newRow("no port") << u"http://10.0.0.1"_s << u"http"_s << u"10.0.0.1"_s << QString();
        QTest::newRow("user and password")
            << u"http://user:pw@10.0.0.1:3128"_s << u"http"_s << u"10.0.0.1"_s << u"3128"_s;
        QTest::newRow("trailing slash") << u"http://10.0.0.1:3128/"_s << u"http"_s << u"10.0.0.1"_s << u"3128"_s;
        QTest::newRow("path") << u"http://proxy.lan:3128/pac/x"_s << u"http"_s << u"proxy.lan"_s << u"3128"_s;
        QTest::newRow("windows list") << u"http://http=1.2.3.4:80;https=1.2.3.4:443"_s << u"http"_s << u"1.2.3.4"_s
                                      << u"80"_s;
        QTest::newRow("ipv6") << u"socks5://[::1]:1080"_s << u"socks5"_s << u"[::1]"_s << u"1080"_s;
        QTest::newRow("extra colons") << u"http://1.2.3.4:80:90"_s << u"http"_s << u"1.2.3.4"_s << u"80"_s;
        QTest::newRow("only a scheme") << u"http://"_s << u"http"_s << QString() << QString();
        QTest::newRow("blank") << u" "_s << QString() << QString() << QString();
    }

    void splitProxyText()
    {
        QFETCH(QString, text);
        QFETCH(QString, scheme);
        QFETCH(QString, host);
        QFETCH(QString, port);
        const ProxyParts parts = ::splitProxyText(text);
        QCOMPARE(parts.scheme, scheme);
        QCOMPARE(parts.host, host);
        QCOMPARE(parts.port, port);
    }
};

QTEST_GUILESS_MAIN(TestAutoStart)

#include "test_auto_start.moc"
