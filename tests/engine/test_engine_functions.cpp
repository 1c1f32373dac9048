#include "app/common/config.h"
#include "app/common/download_task.h"
#include "app/common/methods.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using RangeList = QList<std::pair<quint64, quint64>>;
using WorkerList = QList<DownloadWorker>;

class TestEngineFunctions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rangePlan_data()
    {
        QTest::addColumn<quint64>("size");
        QTest::addColumn<int>("blocks");
        QTest::addColumn<RangeList>("expected");
        QTest::newRow("1000 in 4") << quint64(1000) << 4 << RangeList{{0, 249}, {250, 499}, {500, 749}, {750, 999}};
        QTest::newRow("999 in 3") << quint64(999) << 3 << RangeList{{0, 332}, {333, 665}, {666, 998}};
        QTest::newRow("one range of 65536k+1") << quint64(2 * 65536 + 1) << 1 << RangeList{{0, 2 * 65536}};
        QTest::newRow("fewer bytes than ranges") << quint64(3) << 8 << RangeList{{0, 0}, {1, 1}, {2, 2}};
        QTest::newRow("no size") << quint64(0) << 8 << RangeList{};
        RangeList eight;
        for (quint64 i = 0; i < 7; ++i)
            eight.append({i * 12, i * 12 + 11});
        eight.append({84, 99});
        QTest::newRow("100 in 8") << quint64(100) << 8 << eight;
        RangeList thirtyTwo;
        for (quint64 i = 0; i < 31; ++i)
            thirtyTwo.append({i * 3, i * 3 + 2});
        thirtyTwo.append({93, 99});
        QTest::newRow("100 in 32") << quint64(100) << 32 << thirtyTwo;
        RangeList even;
        for (quint64 i = 0; i < 32; ++i)
            even.append({i * 20, i * 20 + 19});
        QTest::newRow("640 in 32") << quint64(640) << 32 << even;
    }

    void rangePlan()
    {
        QFETCH(quint64, size);
        QFETCH(int, blocks);
        QFETCH(RangeList, expected);
        QCOMPARE(DownloadTask::clacDivisionalRange(size, blocks), expected);
    }

    void splitPlan_data()
    {
        constexpr quint64 mib = 1048576;
        QTest::addColumn<WorkerList>("workers");
        QTest::addColumn<quint64>("threshold");
        QTest::addColumn<qsizetype>("index"); // -1: no split
        QTest::addColumn<quint64>("remainder");
        QTest::addColumn<quint64>("newEnd");
        QTest::addColumn<quint64>("newStart");
        QTest::newRow("ties keep the earlier")
            << WorkerList{{0, 0, 20 * mib}, {20 * mib + 1, 20 * mib + 1, 40 * mib + 1}} << 15 * mib << qsizetype(0)
            << 20 * mib << 10 * mib << 10 * mib + 1;
        QTest::newRow("exactly the threshold")
            << WorkerList{{0, 0, 15 * mib}} << 15 * mib << qsizetype(-1) << 15 * mib << quint64(0) << quint64(0);
        QTest::newRow("odd remainder") << WorkerList{{0, 0, 8 * mib + 1}} << mib << qsizetype(0) << 8 * mib + 1
                                       << 4 * mib + 1 << 4 * mib + 2;
        QTest::newRow("largest is later")
            << WorkerList{{0, 5 * mib, 10 * mib}, {10 * mib + 1, 10 * mib + 1, 30 * mib}} << mib << qsizetype(1)
            << 20 * mib - 1 << 20 * mib + 1 << 20 * mib + 2;
        QTest::newRow("all finished") << WorkerList{{0, 100, 99}, {100, 200, 199}} << quint64(0) << qsizetype(-1)
                                      << quint64(0) << quint64(0) << quint64(0);
    }

    void splitPlan()
    {
        QFETCH(WorkerList, workers);
        QFETCH(quint64, threshold);
        QFETCH(qsizetype, index);
        QFETCH(quint64, remainder);
        QFETCH(quint64, newEnd);
        QFETCH(quint64, newStart);
        quint64 largest = 0;
        const std::optional<DownloadTask::Split> split = DownloadTask::planSplit(workers, threshold, &largest);
        QCOMPARE(largest, remainder);
        if (index < 0) {
            QVERIFY(!split);
            return;
        }
        QVERIFY(split);
        QCOMPARE(split->index, index);
        QCOMPARE(split->newEnd, newEnd);
        QCOMPARE(split->newStart, newStart);
        // The two halves tile what the candidate had left.
        const DownloadWorker &candidate = workers[index];
        QCOMPARE((split->newEnd - candidate.process + 1) + (candidate.endPos - split->newStart + 1),
                 candidate.endPos - candidate.process + 1);
    }

    void fileName_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QList<QByteArray>>("headers"); // name, value, name, value…
        QTest::addColumn<QString>("expected");
        using H = QList<QByteArray>;
        const QString plain = u"http://127.0.0.1/x/"_s;
        QTest::newRow("extended UTF-8") << plain << H{"Content-Disposition", "attachment; filename*=UTF-8''%E6%B5%8B%E8%AF%95.zip"}
                                        << u"测试.zip"_s;
        QTest::newRow("quoted") << plain << H{"content-disposition", "attachment; filename=\"report.pdf\""}
                                << u"report.pdf"_s;
        QTest::newRow("extended without apostrophes") << plain << H{"CONTENT-DISPOSITION", "attachment; filename*=report.pdf"}
                                                      << u"report.pdf"_s;
        QTest::newRow("extended wins") << plain
                                       << H{"Content-Disposition", "attachment; filename=\"a.txt\"; filename*=UTF-8''b.txt"}
                                       << u"b.txt"_s;
        QTest::newRow("path with query") << u"http://127.0.0.1/files/setup.exe?token=1"_s << H{} << u"setup.exe"_s;
        QTest::newRow("path stays encoded") << u"http://127.0.0.1/a%20b.bin"_s << H{} << u"a%20b.bin"_s;
        QTest::newRow("signed query")
            << u"http://127.0.0.1/o/123?response-content-disposition=attachment%3B%20filename%3D%22data.csv%22"_s << H{}
            << u"data.csv"_s;
        QTest::newRow("empty disposition goes on")
            << u"http://127.0.0.1/f/y.bin"_s << H{"Content-Disposition", "inline"} << u"y.bin"_s;
        QTest::newRow("generated") << plain << H{"Content-Type", "application/zip"} << u"downloaded_file1700000000.zip"_s;
        QTest::newRow("generated keeps parameters")
            << plain << H{"Content-Type", "text/html; charset=utf-8"} << u"downloaded_file1700000000.html; charset=utf-8"_s;
    }

    void fileName()
    {
        QFETCH(QString, url);
        QFETCH(QList<QByteArray>, headers);
        QFETCH(QString, expected);
        ResponseHeaders response;
        for (qsizetype i = 0; i + 1 < headers.size(); i += 2)
            response.add(headers[i], headers[i + 1]);
        QCOMPARE(deriveFileName(QUrl(url, QUrl::StrictMode), response, 1700000000), expected);
    }

    void fileNameNeedsContentType()
    {
        try {
            deriveFileName(QUrl(u"http://127.0.0.1/"_s), ResponseHeaders(), 1);
            QFAIL("no error");
        } catch (const LinkProbeError &error) {
            QCOMPARE(error.message(), u"'content-type'"_s);
        }
    }

    void safeName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << u"report.pdf"_s << u"report.pdf"_s;
        QTest::newRow("parent folders") << u"../../etc/passwd"_s << u"passwd"_s;
        QTest::newRow("windows folders") << u"C:\\Windows\\evil.dll"_s << u"evil.dll"_s;
        QTest::newRow("dot dot") << u".."_s << u"downloaded_file"_s;
        QTest::newRow("dot") << u"."_s << u"downloaded_file"_s;
        QTest::newRow("empty") << QString() << u"downloaded_file"_s;
        QTest::newRow("forbidden characters") << u"a<b>c:d\"e|f?g*h\x01.txt"_s << u"a_b_c_d_e_f_g_h_.txt"_s;
        QTest::newRow("trailing dots and blanks") << u"name.txt. . "_s << u"name.txt"_s;
        QTest::newRow("device name") << u"con.txt"_s << u"_con.txt"_s;
        QTest::newRow("device name alone") << u"LPT1"_s << u"_LPT1"_s;
        QTest::newRow("hidden file kept") << u".bashrc"_s << u".bashrc"_s;
        QTest::newRow("unicode") << u"测试.zip"_s << u"测试.zip"_s;
        QTest::newRow("too long") << QString(300, u'a') + u".zip"_s << QString(236, u'a') + u".zip"_s;
    }

    void safeName()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(safeFileName(name), expected);
    }

    void uniqueName()
    {
        QTemporaryDir dir;
        auto touch = [&](const QString &name) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        };
        QCOMPARE(uniqueFileName(dir.path(), u"a.zip"_s), u"a.zip"_s);
        touch(u"a.zip"_s);
        QCOMPARE(uniqueFileName(dir.path(), u"a.zip"_s), u"a (1).zip"_s);
        touch(u"a (1).zip"_s);
        touch(u"a (2).zip.obl"_s);
        QCOMPARE(uniqueFileName(dir.path(), u"a.zip"_s), u"a (3).zip"_s);
        QCOMPARE(uniqueFileName(dir.path(), u"a (1).zip"_s), u"a (1) (1).zip"_s);
        touch(u"README"_s);
        QCOMPARE(uniqueFileName(dir.path(), u"README"_s), u"README (1)"_s);
        // A download in progress is continued, not renamed.
        touch(u"b.bin"_s);
        touch(u"b.bin.obl"_s);
        QCOMPARE(uniqueFileName(dir.path(), u"b.bin"_s), u"b.bin"_s);
    }

    void readableSize_data()
    {
        QTest::addColumn<double>("size");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << 0.0 << u"0.00 B"_s;
        QTest::newRow("bytes") << 1023.0 << u"1023.00 B"_s;
        QTest::newRow("1.5 KB") << 1536.0 << u"1.50 KB"_s;
        QTest::newRow("1 MB") << 1048576.0 << u"1.00 MB"_s;
        QTest::newRow("15 MB") << 15.0 * 1048576 << u"15.00 MB"_s;
        QTest::newRow("GB") << 3.0 * 1073741824 << u"3.00 GB"_s;
        QTest::newRow("PB stays PB") << 2048.0 * 1125899906842624.0 << u"2048.00 PB"_s;
    }

    void readableSize()
    {
        QFETCH(double, size);
        QFETCH(QString, expected);
        QCOMPARE(getReadableSize(size), expected);
    }

    void windowsProxyText_data()
    {
        QTest::addColumn<quint32>("enable");
        QTest::addColumn<QString>("server");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("disabled with a server") << 0u << u"127.0.0.1:8080"_s << std::optional<QString>();
        QTest::newRow("enabled") << 1u << u"127.0.0.1:8080"_s << std::optional<QString>(u"http://127.0.0.1:8080"_s);
        QTest::newRow("per-protocol list as one text")
            << 1u << u"http=127.0.0.1:1;https=127.0.0.1:2"_s
            << std::optional<QString>(u"http://http=127.0.0.1:1;https=127.0.0.1:2"_s);
    }

    void windowsProxyText()
    {
        QFETCH(quint32, enable);
        QFETCH(QString, server);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(proxyFromInternetSettings(enable, server), expected);
    }

    void proxySetting()
    {
        const QByteArray saved = qgetenv("http_proxy");
        const bool wasSet = qEnvironmentVariableIsSet("http_proxy");
        qunsetenv("http_proxy");
        qputenv("HTTP_PROXY", "http://127.0.0.1:9");
        cfg.set(cfg.proxyServer, u"Auto"_s, false);
        QCOMPARE(getProxy(), std::optional<QString>()); // only the lower-case name counts
#ifndef Q_OS_WIN
        qputenv("http_proxy", "http://127.0.0.1:3128");
        QCOMPARE(getProxy(), std::optional<QString>(u"http://127.0.0.1:3128"_s));
#endif
        cfg.set(cfg.proxyServer, u"Off"_s, false);
        QCOMPARE(getProxy(), std::optional<QString>());
        cfg.set(cfg.proxyServer, u"socks5://127.0.0.1:1080"_s, false);
        QCOMPARE(getProxy(), std::optional<QString>(u"socks5://127.0.0.1:1080"_s));
        cfg.set(cfg.proxyServer, u"Auto"_s, false);
        qunsetenv("HTTP_PROXY");
        if (wasSet)
            qputenv("http_proxy", saved);
        else
            qunsetenv("http_proxy");
        QCOMPARE(proxyFromEnvironment("", true), std::optional<QString>());
    }

    void headerSet()
    {
        QCOMPARE(Headers.size(), 9);
        for (const auto &[name, value] : Headers)
            QCOMPARE(name, name.toLower());
        QCOMPARE(Headers.last().first, QByteArray("user-agent"));
    }

    void sessionHeaders_data()
    {
        QTest::addColumn<HeaderList>("session");
        QTest::addColumn<HeaderList>("changed"); // entries expected in the result, beyond Headers
        QTest::addColumn<qsizetype>("size");
        QTest::newRow("none") << HeaderList{} << HeaderList{} << qsizetype(9);
        QTest::newRow("replaced whatever the case")
            << HeaderList{{"Cookie", "sid=1"}, {"USER-AGENT", "Browser/1"}}
            << HeaderList{{"cookie", "sid=1"}, {"user-agent", "Browser/1"}} << qsizetype(9);
        QTest::newRow("added") << HeaderList{{"Referer", "http://127.0.0.1/p"}}
                               << HeaderList{{"referer", "http://127.0.0.1/p"}} << qsizetype(10);
        QTest::newRow("line breaks left out")
            << HeaderList{{"cookie", "a=1\r\nx-evil: 1"}, {"x-a", "b\nc"}} << HeaderList{{"cookie", "down_ip=1"}}
            << qsizetype(9);
        QTest::newRow("odd names left out")
            << HeaderList{{"", "v"}, {"a b", "v"}, {"a:b", "v"}} << HeaderList{} << qsizetype(9);
    }

    void sessionHeaders()
    {
        QFETCH(HeaderList, session);
        QFETCH(HeaderList, changed);
        QFETCH(qsizetype, size);
        const HeaderList merged = withSessionHeaders(Headers, session);
        QCOMPARE(merged.size(), size);
        for (const auto &entry : changed)
            QVERIFY2(merged.contains(entry), entry.first.constData());
        // Order kept: the shared set's names first, in their order.
        for (qsizetype i = 0; i < Headers.size(); ++i)
            QCOMPARE(merged[i].first, Headers[i].first);
    }

    void taskErrorKind_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("permanent");
        for (int status : {401, 403, 404, 410})
            QTest::addRow("%d", status) << status << true;
        for (int status : {0, 408, 429, 500, 502, 503})
            QTest::addRow("%d", status) << status << false;
    }

    void taskErrorKind()
    {
        QFETCH(int, status);
        QFETCH(bool, permanent);
        const TaskError error = TaskError::fromHttpStatus(status, u"x"_s);
        QCOMPARE(error.isPermanent(), permanent);
        QCOMPARE(error.httpStatus, status);
    }

    void progressRecords()
    {
        const WorkerList workers{{0, 10, 99}, {100, 100, 199}, {200, 300, 299}};
        QByteArray data;
        for (const DownloadWorker &worker : workers)
            progress_file::appendRecord(data, worker);
        QCOMPARE(data.size(), 72);
        QCOMPARE(data.left(24), QByteArray::fromHex("00000000000000000a000000000000006300000000000000"));
        QString error;
        QCOMPARE(progress_file::decode(data, &error), std::optional<WorkerList>(workers));
        QVERIFY(!progress_file::decode(data.left(50), &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(progress_file::decode(QByteArray(), &error), std::optional<WorkerList>(WorkerList{}));
    }

    void tiling_data()
    {
        QTest::addColumn<WorkerList>("workers");
        QTest::addColumn<quint64>("size");
        QTest::addColumn<bool>("tiles");
        QTest::newRow("whole") << WorkerList{{0, 0, 99}, {100, 150, 199}} << quint64(200) << true;
        QTest::newRow("complete ranges") << WorkerList{{0, 100, 99}, {100, 200, 199}} << quint64(200) << true;
        QTest::newRow("gap") << WorkerList{{0, 0, 98}, {100, 150, 199}} << quint64(200) << false;
        QTest::newRow("overlap") << WorkerList{{0, 0, 100}, {100, 150, 199}} << quint64(200) << false;
        QTest::newRow("other size") << WorkerList{{0, 0, 99}, {100, 150, 199}} << quint64(300) << false;
        QTest::newRow("position outside") << WorkerList{{0, 120, 99}, {100, 150, 199}} << quint64(200) << false;
        QTest::newRow("empty") << WorkerList{} << quint64(200) << false;
    }

    void tiling()
    {
        QFETCH(WorkerList, workers);
        QFETCH(quint64, size);
        QFETCH(bool, tiles);
        QCOMPARE(progress_file::tilesFile(workers, size), tiles);
    }
};

QTEST_GUILESS_MAIN(TestEngineFunctions)
#include "test_engine_functions.moc"
