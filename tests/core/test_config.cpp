/*
 * Checks which settings are accepted, how they are read from a JSON file and what is written back.
 * The proxy table goes straight to ProxyValidator, while the other tests load a Config from a path
 * in a temporary folder of their own and look at it through get(). Bad values do not make loading
 * fail: they turn into a default or the nearest bound, and some kinds of damage also leave a .bad
 * copy of the file. set() writes the file before it returns, so the tests can read it back at
 * once.
 */
#include "core/settings/config.h"
#include "core/settings/proxy_validator.h"
#include "test_helpers.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Writes content as the configuration file at path and loads config from it.
bool loadFrom(Config &config, const QString &path, const QByteArray &content)
{
    // The result tells only whether the test file was written. It is returned because a QVERIFY in
    // here would leave this helper but not the calling test.
    if (!writeFile(path, content))
        return false;
    config.load(path);
    return true;
}

// A file that cannot be opened or parsed gives an empty object, whose members read as 0, false or
// empty text. The tests compare with other values than these, so an unreadable file shows up as a
// failed comparison.
QJsonObject readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}
} // namespace

class TestConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void proxyPattern_data()
    {
        // There are two verdicts because the words Off and Auto are valid settings without being
        // addresses: validate() accepts them, PATTERN does not.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("matchesPattern");

        QTest::newRow("http loopback") << u"http://127.0.0.1:8080"_s << true << true;
        QTest::newRow("socks5 private") << u"socks5://10.0.0.1:1080"_s << true << true;
        QTest::newRow("https") << u"https://192.168.1.1:443"_s << true << true;
        QTest::newRow("Off") << u"Off"_s << true << false;
        QTest::newRow("Auto") << u"Auto"_s << true << false;
        // The port is judged by its digits: up to four digits pass as they are, even 0 or 0080.
        // Five digits must not start with 0 and must not exceed 65535, which is why 00080 fails.
        QTest::newRow("port 0") << u"http://1.2.3.4:0"_s << true << true;
        QTest::newRow("port 0080") << u"http://1.2.3.4:0080"_s << true << true;
        QTest::newRow("port 64999") << u"http://1.2.3.4:64999"_s << true << true;
        QTest::newRow("port 65535") << u"http://1.2.3.4:65535"_s << true << true;
        QTest::newRow("port 10000") << u"http://1.2.3.4:10000"_s << true << true;
        QTest::newRow("port 00080") << u"http://1.2.3.4:00080"_s << false << false;
        QTest::newRow("port 65536") << u"http://1.2.3.4:65536"_s << false << false;
        QTest::newRow("port 99999") << u"http://1.2.3.4:99999"_s << false << false;
        QTest::newRow("port 6 digits") << u"http://1.2.3.4:100000"_s << false << false;
        // An octet may have leading zeros as long as it stays within three digits and 255, so 001
        // passes while 0255 fails for its length.
        QTest::newRow("octet 001") << u"http://001.2.3.4:80"_s << true << true;
        QTest::newRow("octet 255") << u"http://255.255.255.255:80"_s << true << true;
        QTest::newRow("octet 256") << u"http://256.2.3.4:80"_s << false << false;
        QTest::newRow("octet 0255") << u"http://0255.2.3.4:80"_s << false << false;
        QTest::newRow("host name") << u"http://localhost:8080"_s << false << false;
        // Schemes are compared with case, as are the words Off and Auto; see the lower-case row at
        // the end.
        QTest::newRow("upper-case scheme") << u"HTTP://127.0.0.1:8080"_s << false << false;
        QTest::newRow("trailing slash") << u"http://127.0.0.1:8080/"_s << false << false;
        // In a regular expression a plain $ also matches before a final line end, so the pattern
        // needs a stricter end for this row to fail.
        QTest::newRow("trailing line end") << u"http://127.0.0.1:8080\n"_s << false << false;
        QTest::newRow("no port") << u"http://127.0.0.1"_s << false << false;
        QTest::newRow("socks4") << u"socks4://127.0.0.1:1080"_s << false << false;
        QTest::newRow("three octets") << u"http://1.2.3:80"_s << false << false;
        QTest::newRow("user") << u"http://u:p@1.2.3.4:80"_s << false << false;
        QTest::newRow("lower-case off") << u"off"_s << false << false;
    }

    void proxyPattern()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(bool, matchesPattern);
        const ProxyValidator validator;
        QCOMPARE(validator.validate(text), valid);
        QCOMPARE(ProxyValidator::PATTERN.match(text).hasMatch(), matchesPattern);
        // correct() hands a valid text back unchanged, without tidying zeros such as 001 or 0080;
        // anything else becomes Auto.
        QCOMPARE(validator.correct(text).toString(), valid ? text : u"Auto"_s);
    }

    void defaultsWithoutFile()
    {
        QTemporaryDir dir;
        Config config;
        // The folder is new and empty, so the file does not exist. That is the normal first start
        // and must not count as a problem.
        config.load(dir.filePath(u"Orbalin 配置文件.json"_s));
        QVERIFY(config.loadProblems().isEmpty());
        QCOMPARE(config.get(config.maxReassignSize).toInt(), 15);
        // The default folder is the working directory, kept with forward slashes on every
        // platform.
        QCOMPARE(config.get(config.downloadFolder).toString(), QDir::fromNativeSeparators(QDir::currentPath()));
        QCOMPARE(config.get(config.maxBlockNum).toInt(), 32);
        QCOMPARE(config.get(config.proxyServer).toString(), u"Auto"_s);
        QCOMPARE(config.get(config.enableBrowserExtension).toBool(), false);
        QCOMPARE(config.get(config.dpiScale).toString(), u"Auto"_s);
        QCOMPARE(config.get(config.checkUpdateAtStartUp).toBool(), true);
        QCOMPARE(config.get(config.autoRun).toBool(), false);
        QCOMPARE(config.get(config.speedLimit).toInt(), 0);
        QCOMPARE(config.get(config.maxConcurrentTasks).toInt(), 0);
        QCOMPARE(config.speedLimit.max(), 1048576);
        QCOMPARE(config.maxConcurrentTasks.max(), 64);
        QCOMPARE(config.maxBlockNum.min(), 1);
        QCOMPARE(config.maxBlockNum.max(), 256);
        QCOMPARE(config.maxReassignSize.max(), 100);
        // The options mix integers, fractions and a text. The list stands in parentheses because
        // the commas inside the braces would otherwise split the macro's arguments.
        QCOMPARE(config.dpiScale.options(), (QVariantList{1, 1.25, 1.5, 1.75, 2, u"Auto"_s}));
        QCOMPARE(config.appPath, u"./"_s);
        // Loading alone must not create the file; only a later set() writes it.
        QVERIFY(!QFile::exists(config.filePath()));
    }

    // One file per row: what each item reads back, and whether the file counts as damaged.
    void load_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("proxy");
        QTest::addColumn<int>("blocks");
        QTest::addColumn<QVariant>("zoom");
        QTest::addColumn<bool>("extension");
        QTest::addColumn<bool>("keptAsBad");

        QTest::newRow("good values") << QByteArray(
            "{\"Download\": {\"ProxyServer\": \"socks5://10.0.0.1:1080\","
            "            \"MaxBlockNum\": 64}, \"Personalization\": {\"DpiScale\": 1.5}, \"Browser\": {\"EnableBrowserExtension\": true}}")
                                     << u"socks5://10.0.0.1:1080"_s << 64 << QVariant(1.5) << true << false;
        QTest::newRow("missing keys") << QByteArray("{\"Download\": {}}") << u"Auto"_s << 32 << QVariant(u"Auto"_s)
                                      << false << false;
        // A rejected value in a well-formed file is simply replaced by the default; the file does
        // not count as damaged.
        QTest::newRow("proxy host name") << QByteArray("{\"Download\": {\"ProxyServer\": \"http://localhost:80\"}}")
                                         << u"Auto"_s << 32 << QVariant(u"Auto"_s) << false << false;
        // A number outside the range goes to the nearest bound, 999 to 256, and not back to the
        // default 32.
        QTest::newRow("out of range") << QByteArray("{\"Download\": {\"MaxBlockNum\": 999}}") << u"Auto"_s << 256
                                      << QVariant(u"Auto"_s) << false << false;
        // Nothing is converted: the text "64" is not the number 64. Unlike a value out of range, a
        // wrong type makes the file count as damaged, so a copy is kept.
        QTest::newRow("wrong types") << QByteArray(
            "{\"Download\": {\"MaxBlockNum\": \"64\", \"ProxyServer\": 5},"
            "            \"Personalization\": {\"DpiScale\": \"1.5\"}, \"Browser\": {\"EnableBrowserExtension\": \"true\"}}")
                                     << u"Auto"_s << 32 << QVariant(u"Auto"_s) << false << true;
        // The broken group is treated as if it were absent, and the Browser group after it is
        // still read.
        QTest::newRow("group not an object")
            << QByteArray("{\"Download\": 3, \"Browser\": {\"EnableBrowserExtension\": true}}") << u"Auto"_s << 32
            << QVariant(u"Auto"_s) << true << false;
        QTest::newRow("not JSON") << QByteArray("{\"Download\": {") << u"Auto"_s << 32 << QVariant(u"Auto"_s) << false
                                  << true;
        // This is valid JSON, but the top level has to be an object.
        QTest::newRow("JSON array") << QByteArray("[1, 2]") << u"Auto"_s << 32 << QVariant(u"Auto"_s) << false << true;
        // An empty file is no valid JSON either, yet it is treated like a missing one and no copy
        // is kept.
        QTest::newRow("empty") << QByteArray() << u"Auto"_s << 32 << QVariant(u"Auto"_s) << false << false;
        QTest::newRow("windows-only key elsewhere")
            << QByteArray("{\"Personalization\": {\"BackgroundEffect\": \"Acrylic\", \"DpiScale\": 2}}") << u"Auto"_s
            << 32 << QVariant(2) << false << false;
    }

    void load()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, proxy);
        QFETCH(int, blocks);
        QFETCH(QVariant, zoom);
        QFETCH(bool, extension);
        QFETCH(bool, keptAsBad);

        // A new folder for each row, so that a .bad file from an earlier row cannot be found here.
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Orbalin 配置文件.json"_s);
        Config config;
        QVERIFY(loadFrom(config, path, content));

        QCOMPARE(config.get(config.proxyServer).toString(), proxy);
        QCOMPARE(config.get(config.maxBlockNum).toInt(), blocks);
        // The types are compared first, since the text of the number 1.5 and of the string "1.5"
        // is the same. Comparing the text afterwards lets 2 match whether it was read as an
        // integer or as a floating-point number.
        QCOMPARE(config.get(config.dpiScale).typeId() == QMetaType::QString, zoom.typeId() == QMetaType::QString);
        QCOMPARE(config.get(config.dpiScale).toString(), zoom.toString());
        QCOMPARE(config.get(config.enableBrowserExtension).toBool(), extension);
        QCOMPARE(QFile::exists(path + u".bad"_s), keptAsBad);
        if (keptAsBad) {
            QFile bad(path + u".bad"_s);
            QVERIFY(bad.open(QIODevice::ReadOnly));
            // The copy must hold the original bytes, so that the user's settings can still be
            // recovered by hand.
            QCOMPARE(bad.readAll(), content);
            QVERIFY(!config.loadProblems().isEmpty());
        }
    }

    // The speed limit (KiB/s) and the number of tasks downloading at once, as read from a file.
    void limits_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("speedLimit");
        QTest::addColumn<int>("maxConcurrent");
        QTest::newRow("absent") << QByteArray("{\"Download\": {}}") << 0 << 0;
        QTest::newRow("set") << QByteArray("{\"Download\": {\"SpeedLimit\": 2048, \"MaxConcurrentTasks\": 3}}") << 2048
                             << 3;
        QTest::newRow("bounds") << QByteArray("{\"Download\": {\"SpeedLimit\": 1048576, \"MaxConcurrentTasks\": 64}}")
                                << 1048576 << 64;
        // Each value is one past its upper bound and comes back to the bound.
        QTest::newRow("too large") << QByteArray(
            "{\"Download\": {\"SpeedLimit\": 1048577, \"MaxConcurrentTasks\": 65}}")
                                   << 1048576 << 64;
        // The lower bound of both items is 0, which is also their default.
        QTest::newRow("negative") << QByteArray("{\"Download\": {\"SpeedLimit\": -1, \"MaxConcurrentTasks\": -3}}") << 0
                                  << 0;
        // true must not be taken for 1, nor "2M" for 2; both items fall back to 0.
        QTest::newRow("wrong type") << QByteArray(
            "{\"Download\": {\"SpeedLimit\": \"2M\", \"MaxConcurrentTasks\": true}}")
                                    << 0 << 0;
    }

    void limits()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, speedLimit);
        QFETCH(int, maxConcurrent);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Orbalin 配置文件.json"_s);
        Config config;
        QVERIFY(loadFrom(config, path, content));
        QCOMPARE(config.get(config.speedLimit).toInt(), speedLimit);
        QCOMPARE(config.get(config.maxConcurrentTasks).toInt(), maxConcurrent);

        // Runs after every row, so new values must reach the file whatever the old content was,
        // wrong types included.
        config.set(config.speedLimit, 4096);
        config.set(config.maxConcurrentTasks, 2);
        const QJsonObject download = readJson(path)[u"Download"_s].toObject();
        QCOMPARE(download[u"SpeedLimit"_s].toInt(), 4096);
        QCOMPARE(download[u"MaxConcurrentTasks"_s].toInt(), 2);
    }

    void setWritesWholeFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Orbalin 配置文件.json"_s);
        // The starting file holds only entries that Config does not declare on this system, so the
        // declared ones found later were written by set().
        QVERIFY(
            writeFile(path, "{\"Personalization\": {\"BackgroundEffect\": \"Acrylic\"}, \"Other\": {\"Kept\": 1}}"));
        Config config;
        config.load(path);
        QSignalSpy restart(&config, &ConfigStore::restartNeeded);

        // The block count takes effect without a restart, so the signal must stay silent.
        config.set(config.maxBlockNum, 64);
        QCOMPARE(restart.count(), 0);
        QJsonObject json = readJson(path);
        QCOMPARE(json[u"Download"_s][u"MaxBlockNum"_s].toInt(), 64);
        // The proxy was neither in the file nor set: saving one item writes the others too, with
        // their defaults.
        QCOMPARE(json[u"Download"_s][u"ProxyServer"_s].toString(), u"Auto"_s);
        QCOMPARE(json[u"Software"_s][u"CheckUpdateAtStartUp"_s].toBool(), true);
        // What this system does not declare is kept for the system that does.
        QCOMPARE(json[u"Personalization"_s][u"BackgroundEffect"_s].toString(), u"Acrylic"_s);
        QCOMPARE(json[u"Other"_s][u"Kept"_s].toInt(), 1);

        // The scale needs a restart, and each change announces it once. The item also switches
        // between a JSON number and a JSON text, so both forms are read back.
        config.set(config.dpiScale, 1.5);
        QCOMPARE(restart.count(), 1);
        QCOMPARE(readJson(path)[u"Personalization"_s][u"DpiScale"_s].toDouble(), 1.5);
        config.set(config.dpiScale, u"Auto"_s);
        QCOMPARE(restart.count(), 2);
        QCOMPARE(readJson(path)[u"Personalization"_s][u"DpiScale"_s].toString(), u"Auto"_s);

        // set() applies the same check as loading: the host name is not kept and the item reads
        // Auto.
        config.set(config.proxyServer, u"http://localhost:1"_s);
        QCOMPARE(config.get(config.proxyServer).toString(), u"Auto"_s);

        // A second Config shows that the saved file loads again without complaint.
        Config reread;
        reread.load(path);
        QCOMPARE(reread.get(reread.maxBlockNum).toInt(), 64);
        QVERIFY(reread.loadProblems().isEmpty());
    }

    void unwritableFileReportsFailure()
    {
        QTemporaryDir dir;
        Config config;
        // The parent folder does not exist, so loading finds no file, and saving cannot create
        // one.
        config.load(dir.filePath(u"missing-folder/config.json"_s));
        QSignalSpy failed(&config, &ConfigStore::saveFailed);
        config.set(config.autoRun, true);
        QCOMPARE(failed.count(), 1);
        // The failed save does not undo the change: the new value stays in force for the running
        // program.
        QCOMPARE(config.get(config.autoRun).toBool(), true);
    }
};

QTEST_GUILESS_MAIN(TestConfig)
#include "test_config.moc"
