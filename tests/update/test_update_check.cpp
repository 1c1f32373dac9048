/*
 * Tests the update check from the bottom up: version comparison, time conversion and reading of
 * the release record as plain functions, then whole checks on a GetUpdateThread against a FakeApi
 * or a closed port. runCheck starts the thread, turns the event loop until an outcome arrives and
 * hands it back, while the captured log shows what was written on the way. The log and the proxy
 * setting are shared by all tests, so init resets both before each test function and each data
 * row.
 */
#include "core/logging/logger.h"
#include "core/settings/config.h"
#include "core/update/get_update_thread.h"
#include "core/update/release_record.h"
#include "core/update/update_check.h"
#include "fake_api.h"
#include "log_capture.h"
#include "sample_release.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The sample release as the API would send it, with another tag. The other fields keep their
// sample values, so a row that differs in its tag alone differs in its outcome for that reason
// alone.
QByteArray releaseBody(const QString &tag)
{
    QJsonObject release = sampleRelease();
    release[u"tag_name"_s] = tag;
    return QJsonDocument(release).toJson();
}

// Offsets are seconds east of UTC, so this is 28800 and zones west of Greenwich are negative.
constexpr int UTC_PLUS_8 = 8 * 3600;

} // namespace

class TestUpdateCheck : public QObject
{
    Q_OBJECT

private:
    // Made once in initTestCase and emptied by init, so an error count in a test covers that test
    // or data row alone.
    std::unique_ptr<LogCapture> m_log;

    // None unless exactly one outcome came.
    std::optional<UpdateCheckResult> runCheck(const QString &apiRoot)
    {
        // A local object, so the thread is gone before the caller's FakeApi, which has to outlive
        // the check.
        GetUpdateThread thread(apiRoot, nullptr);
        // Received here, queued: an outcome that comes at once (a refused connection)
        // can't slip past the wait.
        QObject receiver;
        // The queued slot writes here by reference. It runs only while this function turns events,
        // so it can't run after the list is gone.
        QList<UpdateCheckResult> outcomes;
        connect(
            &thread, &GetUpdateThread::gotResponse, &receiver,
            [&outcomes](const UpdateCheckResult &result) { outcomes << result; }, Qt::QueuedConnection);
        // Start only after the connection is made, or an early outcome would have no receiver.
        thread.start();
        // Waiting turns the event loop, which also lets a FakeApi on this thread accept and
        // answer. After 20 seconds without an outcome the check counts as failed.
        if (!QTest::qWaitFor([&outcomes] { return !outcomes.isEmpty(); }, 20000))
            return std::nullopt;
        // Once the thread has ended, a second outcome it sent would already be queued here.
        // Turning events once more delivers it, and the size check below then rejects the run.
        thread.wait();
        QCoreApplication::processEvents();
        if (outcomes.size() != 1)
            return std::nullopt;
        return outcomes.first();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_log = std::make_unique<LogCapture>();
        cfg.set(cfg.proxyServer, u"Off"_s, false);
    }

    void init()
    {
        m_log->clear();
        // Undoes the proxy that goesThroughTheConfiguredProxy leaves behind, so the order of the
        // tests doesn't matter.
        cfg.set(cfg.proxyServer, u"Off"_s, false);
    }

    void versionComparison_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("expected");
        QTest::newRow("same") << u"v3.4.2"_s << u"not newer"_s;
        // As numbers 10 is above 2, while as text "10" would sort before "2".
        QTest::newRow("numbers, not text") << u"v3.4.10"_s << u"newer"_s;
        // With equal leading numbers the longer list wins: 3, 4, 2, 0 is above 3, 4, 2. By the
        // same rule 3, 4 in the next row is below it.
        QTest::newRow("longer list") << u"v3.4.2.0"_s << u"newer"_s;
        QTest::newRow("shorter list") << u"v3.4"_s << u"not newer"_s;
        QTest::newRow("older") << u"v3.4.1"_s << u"not newer"_s;
        // The leading letter need not be a v: here 4 is compared with 3 and decides at the first
        // number.
        QTest::newRow("other first letter") << u"x4"_s << u"newer"_s;
        QTest::newRow("no leading letter") << u"3.5.0"_s << u"error"_s;
        QTest::newRow("suffix") << u"v3.5.0-beta"_s << u"error"_s;
        QTest::newRow("junk") << u"junk"_s << u"error"_s;
        QTest::newRow("empty") << QString() << u"error"_s;
        QTest::newRow("sign") << u"v+3.4.3"_s << u"error"_s;
        // Twenty digits don't fit a qint64, whose largest value has nineteen. The overflow has to
        // end as an error, not as a wrapped number.
        QTest::newRow("too large") << u"v99999999999999999999.0"_s << u"error"_s;
    }

    void versionComparison()
    {
        QFETCH(QString, tag);
        QFETCH(QString, expected);
        // The release tag comes with its leading letter, the version to compare with comes without
        // one.
        const std::expected<bool, UpdateCheckError> newer = isNewerRelease(tag, u"3.4.2"_s);
        if (!newer)
            QCOMPARE(newer.error().kind, UpdateCheckError::Kind::Value);
        // The error case is asked first because reading the value of a failed result is not
        // allowed.
        QCOMPARE(!newer ? u"error"_s : *newer ? u"newer"_s : u"not newer"_s, expected);
    }

    void versionNumbersAreIntegers()
    {
        QCOMPARE(versionNumbers(u"3.4.10").value(), QList<qint64>({3, 4, 10}));
        // Leading zeros don't count: "007" is the single number 7.
        QCOMPARE(versionNumbers(u"007").value(), QList<qint64>({7}));
    }

    void outcomeOfResult()
    {
        // The flag in the middle decides between the two successful outcomes. The tag is not
        // compared again here, and an up-to-date result carries an empty record.
        QCOMPARE(updateOutcome(LatestRelease{u"v3.4.2"_s, false, {}}), UpdateOutcome::UpToDate);
        QCOMPARE(updateOutcome(std::unexpected(UpdateCheckError{UpdateCheckError::Kind::Json, u"x"_s, u"y"_s})),
                 UpdateOutcome::Failed);
        QCOMPARE(updateOutcome(LatestRelease{u"v3.5.0"_s, true, sampleRelease().toVariantMap()}),
                 UpdateOutcome::NewerRelease);
    }

    void localTime_data()
    {
        QTest::addColumn<QString>("published");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("expected");
        QTest::newRow("UTC+8") << u"2024-11-03T05:07:00Z"_s << UTC_PLUS_8 << u"2024-11-03 13:07:00"_s;
        // 20:30 plus eight hours is 28:30, so the date moves on to 04:30 of the next day.
        QTest::newRow("next day") << u"2024-11-03T20:30:00Z"_s << UTC_PLUS_8 << u"2024-11-04 04:30:00"_s;
        // 02:00 minus five hours falls on the evening before, which here also changes the month
        // and the year.
        QTest::newRow("UTC-5") << u"2024-01-01T02:00:00Z"_s << -5 * 3600 << u"2023-12-31 21:00:00"_s;
        // Fractions are written with six digits, so .250 becomes .250000. The rows above show that
        // whole seconds get no fraction at all.
        QTest::newRow("fractions") << u"2024-11-03T05:07:00.250Z"_s << 0 << u"2024-11-03 05:07:00.250000"_s;
    }

    void localTime()
    {
        QFETCH(QString, published);
        QFETCH(int, offset);
        QFETCH(QString, expected);
        // The offset is passed in, so these rows give the same text on a machine in any time zone.
        QCOMPARE(formatUpdatedTime(getLocalTimeFromGithubApiTime(published, offset).value()), expected);
    }

    // Today's offset, even for a time on the other side of a daylight-saving change.
    void localTimeUsesTodaysOffset()
    {
        // Without an offset argument the current one is used. In a zone at UTC+1 in winter and
        // UTC+2 in summer, a run in January expects 13:00 for this July time, not 14:00.
        const QDateTime summer = getLocalTimeFromGithubApiTime(u"2024-07-01T12:00:00Z"_s).value();
        const QDateTime now = QDateTime::currentDateTime();
        QCOMPARE(summer.offsetFromUtc(), now.offsetFromUtc());
        // addSecs wraps at midnight, so the comparison also holds where the offset moves the time
        // into another day: at UTC+13 both sides are 01:00.
        QCOMPARE(summer.time(), QTime(12, 0).addSecs(now.offsetFromUtc()));
    }

    void localTimeRejectsJunk()
    {
        QCOMPARE(getLocalTimeFromGithubApiTime(u"yesterday"_s).error(), u"\"yesterday\" is not an ISO 8601 time"_s);
    }

    void releaseRecordFillsTheDialog()
    {
        QVariantMap content = sampleRelease().toVariantMap();
        // A null body is a release without notes and reads as empty text. A record with no body
        // key at all is an error, as the "no body" row of unusableReleaseRecord_data shows.
        content[u"body"_s] = QJsonValue(QJsonValue::Null).toVariant();
        const ReleaseRecord record = ReleaseRecord::read(content, UTC_PLUS_8).value();
        QCOMPARE(record.tabelViewInfos,
                 QList<QStringList>({{u"Orbalin-3.5.0-windows-x64-setup.exe"_s, u"46.00 MB"_s, u"1234"_s},
                                     {u"Orbalin-3.5.0-linux-x86_64.AppImage"_s, u"1.50 KB"_s, u"0"_s},
                                     {u"Orbalin-3.5.0-macos-arm64.dmg"_s, u"1.00 MB"_s, u"87"_s}}));
        // The addresses stand in the same order as the table rows, so one row number serves for
        // both: row 1 is the Linux file in each list.
        QCOMPARE(record.urls.size(), 3);
        QVERIFY(record.urls.at(1).endsWith(u"/Orbalin-3.5.0-linux-x86_64.AppImage"_s));
        QCOMPARE(record.notes, QString());
        QCOMPARE(record.updatedTimeText, u"Updated Time：2024-11-03 13:07:00"_s);
        QCOMPARE(record.versionText, u"Version: v3.5.0 Pre-Release"_s);

        // The same record with two fields changed shows that the version text follows the flag and
        // that notes pass through as raw Markdown.
        content[u"prerelease"_s] = false;
        content[u"body"_s] = u"## Notes"_s;
        const ReleaseRecord release = ReleaseRecord::read(content, UTC_PLUS_8).value();
        QCOMPARE(release.versionText, u"Version: v3.5.0 Release"_s);
        QCOMPARE(release.notes, u"## Notes"_s);
    }

    void downloadButtonRow()
    {
        const ReleaseRecord record = ReleaseRecord::read(sampleRelease().toVariantMap()).value();
        QCOMPARE(record.downloadUrl(0), record.urls.first());
        // -1 is what a Qt table gives as its current row when it has none.
        QCOMPARE(record.downloadUrl(-1), record.urls.last()); // no current row: the last, not the first
        QVariantMap empty = sampleRelease().toVariantMap();
        empty[u"assets"_s] = QVariantList();
        const ReleaseRecord noAssets = ReleaseRecord::read(empty).value();
        QVERIFY(noAssets.tabelViewInfos.isEmpty());
        // With an empty list there is no last address either, so -1 must give no address instead
        // of reaching into the list.
        QCOMPARE(noAssets.downloadUrl(-1), std::nullopt);
    }

    void unusableReleaseRecord_data()
    {
        // Each row spoils one key of the otherwise complete sample record and names the message
        // that read() must give for it.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value"); // invalid: remove the key
        QTest::addColumn<QString>("message");
        QTest::newRow("no assets") << u"assets"_s << QVariant() << u"the release record has no assets"_s;
        QTest::newRow("assets not a list")
            << u"assets"_s << QVariant(u"x"_s) << u"assets of the release record is not a list"_s;
        // The other three fields of this asset are well formed, so the text in place of a number
        // is the one thing to complain about. Assets are counted from 0 in the message.
        QTest::newRow("asset size text") << u"assets"_s
                                         << QVariant(QVariantList{QVariantMap{{u"name"_s, u"a"_s},
                                                                              {u"size"_s, u"1"_s},
                                                                              {u"download_count"_s, 1},
                                                                              {u"browser_download_url"_s, u"u"_s}}})
                                         << u"size of asset 0 is not a number"_s;
        QTest::newRow("no published_at") << u"published_at"_s << QVariant()
                                         << u"the release record has no published_at"_s;
        // The text is the one getLocalTimeFromGithubApiTime gives, with the name of the key put in
        // front.
        QTest::newRow("published_at junk")
            << u"published_at"_s << QVariant(u"soon"_s) << u"published_at: \"soon\" is not an ISO 8601 time"_s;
        QTest::newRow("no prerelease") << u"prerelease"_s << QVariant() << u"the release record has no prerelease"_s;
        QTest::newRow("no body") << u"body"_s << QVariant() << u"the release record has no body"_s;
    }

    void unusableReleaseRecord()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QString, message);
        QVariantMap content = sampleRelease().toVariantMap();
        if (value.isValid())
            content[key] = value;
        else
            content.remove(key);
        const std::expected<ReleaseRecord, QString> record = ReleaseRecord::read(content);
        // This has to come before error(), which must not be called on a result that holds a
        // value.
        QVERIFY(!record);
        QCOMPARE(record.error(), message);
    }

    void checkAgainstApi_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("redirect");
        QTest::addColumn<QString>("outcome"); // "newer", "INFO" or the ERROR text shown to the user
        QTest::addColumn<QString>("logged");  // the start of the error line in the log
        // The test doesn't pass the version to compare with. This row and the next one hold while
        // the program's own version is at least 3.4.2 and below 3.4.10.
        QTest::newRow("newer release") << 200 << releaseBody(u"v3.4.10"_s) << false << u"newer"_s << QString();
        QTest::newRow("same version") << 200 << releaseBody(u"v3.4.2"_s) << false << u"INFO"_s << QString();
        QTest::newRow("after a redirect") << 200 << releaseBody(u"v3.5.0"_s) << true << u"newer"_s << QString();
        // The body is valid JSON, so the log names the missing key. The user is told about the
        // refused status instead, since that explains more than a missing version number would.
        QTest::newRow("rate limit, JSON body")
            << 403 << QByteArray("{\"message\": \"API rate limit exceeded\", \"documentation_url\": \"https://docs\"}")
            << false << u"获取更新失败：更新服务器拒绝了这次查询（HTTP 403），请稍后再试"_s
            << u"获取更新失败：KeyError: the answer has no tag_name text (HTTP 403)"_s;
        QTest::newRow("no tag") << 200 << QByteArray("{\"name\": \"x\"}") << false
                                << u"获取更新失败：更新服务器的回答中没有版本号"_s
                                << u"获取更新失败：KeyError: the answer has no tag_name text (HTTP 200)"_s;
        QTest::newRow("not JSON") << 200 << QByteArray("<html>busy</html>") << false
                                  << u"获取更新失败：更新服务器的回答无法识别"_s << u"获取更新失败：JsonError: "_s;
        // The log has the same kind of error as for the "not JSON" row, but the status 502 changes
        // the text for the user.
        QTest::newRow("error page") << 502 << QByteArray("<html>bad gateway</html>") << false
                                    << u"获取更新失败：更新服务器拒绝了这次查询（HTTP 502），请稍后再试"_s
                                    << u"获取更新失败：JsonError: "_s;
        QTest::newRow("JSON, not an object")
            << 200 << QByteArray("[1, 2]") << false << u"获取更新失败：更新服务器的回答无法识别"_s
            << u"获取更新失败：JsonError: the answer is not a JSON object (HTTP 200)"_s;
        // The version is split at its dots into "3", "5" and "0-beta". The third part fails, so
        // the log quotes both the part and the whole, while the user sees the whole.
        QTest::newRow("tag with suffix")
            << 200 << releaseBody(u"v3.5.0-beta"_s) << false << u"获取更新失败：无法识别版本号“3.5.0-beta”"_s
            << u"获取更新失败：ValueError: \"0-beta\" in version \"3.5.0-beta\" is not an integer"_s;
    }

    void checkAgainstApi()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, redirect);
        QFETCH(QString, outcome);
        QFETCH(QString, logged);
        FakeApi api;
        api.status = status;
        api.body = body;
        if (redirect) {
            // The first request path ends this way and gets the 302. The new path doesn't, so it
            // gets the normal answer and the check ends after two requests.
            api.redirectFrom = "/releases/latest";
            api.redirectTo = "/moved/release";
        }
        const std::optional<UpdateCheckResult> result = runCheck(api.root());
        // An empty optional means that no outcome came in time or that more than one came. It has
        // to be ruled out before result is read below.
        QVERIFY(result);

        QCOMPARE(api.requests.size(), redirect ? 2 : 1);
        // The first head is the one for the original address, also in the row with a redirect.
        const QByteArray head = api.requests.first();
        QVERIFY2(head.startsWith("GET /repos/" ORBALIN_UPDATE_OWNER "/" ORBALIN_UPDATE_REPO
                                 "/releases/latest HTTP/1.1\r\n"),
                 head.constData());
        // The line breaks on both sides pin the header as a whole, so an addition at either end
        // would fail too.
        QVERIFY(head.contains("\r\nUser-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, "
                              "like Gecko) Chrome/112.0.0.0 Safari/537.36 Edg/112.0.1722.64\r\n"));
        QVERIFY(!head.contains("Authorization"));

        if (outcome == u"newer"_s) {
            QCOMPARE(updateOutcome(*result), UpdateOutcome::NewerRelease);
            // The record must be the whole answer, not just the fields the check itself reads,
            // since the dialog is filled from it.
            QCOMPARE(result->value().record, QJsonDocument::fromJson(body).object().toVariantMap());
            QVERIFY(m_log->texts(spdlog::level::err).isEmpty());
        } else if (outcome == u"INFO"_s) {
            QCOMPARE(updateOutcome(*result), UpdateOutcome::UpToDate);
            QCOMPARE(result->value().tag, u"v3.4.2"_s);
            QVERIFY(m_log->texts(spdlog::level::err).isEmpty());
        } else {
            QVERIFY(!*result);
            QCOMPARE(result->error().shownText(), outcome);
            // A server that answered, even with 403 or 502, is not a network failure. The kind
            // matters because showsOutcome keeps a network failure quiet at start.
            QVERIFY(result->error().kind != UpdateCheckError::Kind::Network);
            const QStringList errors = m_log->texts(spdlog::level::err);
            QCOMPARE(errors.size(), 1);
            // Only the start is compared, because a parser's own wording may follow "JsonError: ".
            QVERIFY2(errors.first().startsWith(logged), qPrintable(errors.first()));
        }
    }

    void connectionRefused()
    {
        quint16 port = 0;
        {
            // Listening for a moment finds a port that was free. It is closed again at the end of
            // this block, so the check is refused there.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
            port = closed.serverPort();
        }
        const std::optional<UpdateCheckResult> result = runCheck(u"http://127.0.0.1:%1"_s.arg(port));
        QVERIFY(result && !*result);
        // The user reads why in Chinese; the log keeps the technical text.
        QCOMPARE(result->error().kind, UpdateCheckError::Kind::Network);
        QCOMPARE(result->error().shownText(), u"获取更新失败：无法连接到更新服务器，请检查网络连接或代理设置"_s);
        const QStringList errors = m_log->texts(spdlog::level::err);
        QCOMPARE(errors.size(), 1);
        // Leaving out the first letter matches both "Connection" and "connect".
        QVERIFY2(errors.first().startsWith(u"获取更新失败：NetworkError: "_s) && errors.first().contains(u"onnect"_s),
                 qPrintable(errors.first()));
        // Asked for by the user it is shown; at start it is not.
        QVERIFY(showsOutcome(*result, UpdateCheckOrigin::User));
        QVERIFY(!showsOutcome(*result, UpdateCheckOrigin::StartUp));
        // The kind of failure decides what is kept quiet at start: an answer that can't be read is
        // shown even then.
        QVERIFY(showsOutcome(std::unexpected(UpdateCheckError{UpdateCheckError::Kind::Json, u"x"_s, u"y"_s}),
                             UpdateCheckOrigin::StartUp));
    }

    // The configured proxy carries the query; the API's own address is never contacted.
    void goesThroughTheConfiguredProxy()
    {
        FakeApi proxy;
        proxy.body = releaseBody(u"v3.4.2"_s);
        cfg.set(cfg.proxyServer, u"http://127.0.0.1:%1"_s.arg(proxy.port()), false);
        // Reading the setting back makes sure that the address was taken as given before the check
        // relies on it.
        QCOMPARE(cfg.proxyServer.value().toString(), u"http://127.0.0.1:%1"_s.arg(proxy.port()));
        const std::optional<UpdateCheckResult> result = runCheck(u"http://127.0.0.1:1"_s);
        QVERIFY(result && *result);
        QCOMPARE(updateOutcome(*result), UpdateOutcome::UpToDate);
        QCOMPARE(proxy.requests.size(), 1);
        // A client sends a proxy the full address in the request line. Sent directly, the line
        // would start with "GET /repos/".
        QVERIFY2(proxy.requests.first().startsWith("GET http://127.0.0.1:1/repos/"),
                 proxy.requests.first().constData());
    }

    // The owner's destructor ends a check that hangs instead of waiting for the server.
    void destructionEndsAHangingCheck()
    {
        FakeApi api;
        api.silent = true;
        auto thread = std::make_unique<GetUpdateThread>(api.root(), nullptr);
        // The spy is attached before the start and records directly on emission, so it also
        // catches an outcome sent while the destructor runs.
        QSignalSpy spy(thread.get(), &GetUpdateThread::gotResponse);
        thread->start();
        // Once the request has arrived the check is waiting for its answer, which is the state
        // this test needs.
        QTRY_COMPARE(api.requests.size(), 1);
        thread.reset();
        // No events are turned between the reset and this line, so the outcome must have been sent
        // before the destructor returned.
        QCOMPARE(spy.size(), 1);
        const UpdateCheckResult result = spy.first().first().value<UpdateCheckResult>();
        QVERIFY(!result);
        QCOMPARE(result.error().kind, UpdateCheckError::Kind::Network);
        const QStringList errors = m_log->texts(spdlog::level::err);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith(u"获取更新失败：NetworkError: "_s) && errors.first().contains(u"aborted"_s),
                 qPrintable(errors.first()));
    }

    void refusesOtherProtocols()
    {
        // A file address must fail like a broken connection and never be read as an answer.
        const std::optional<UpdateCheckResult> result = runCheck(u"file:///etc"_s);
        QVERIFY(result && !*result);
        QCOMPARE(result->error().kind, UpdateCheckError::Kind::Network);
        QVERIFY2(result->error().shownText().startsWith(u"获取更新失败：与更新服务器的连接出错"_s),
                 qPrintable(result->error().shownText()));
    }

    void defaultAddress()
    {
        QCOMPARE(GetUpdateThread::latestReleaseUrl(u"https://api.github.com"_s),
                 u"https://api.github.com/repos/" ORBALIN_UPDATE_OWNER "/" ORBALIN_UPDATE_REPO "/releases/latest"_s);
        // Only the start is checked, which http and https addresses share.
        QVERIFY(GetUpdateThread::defaultApiRoot().startsWith(u"http"_s));
    }
};

// Sockets and queued signals need an event loop but no display, so a core application is enough.
QTEST_GUILESS_MAIN(TestUpdateCheck)
#include "test_update_check.moc"
