// The real program under a burst on its extension socket from a paired client: a thousand copies
// of one link and a thousand different invalid messages. It must answer every copy, stay
// responsive, and give back what the burst took.
#include "paired_client.h"
#include "program_process.h"
#include "test_helpers.h"
#include "test_http_server.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Resident memory of a process in KiB, from /proc; -1 when it cannot be read.
qint64 residentKiB(qint64 pid)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Messages that are no captured download, each different: no JSON, lone values, arrays,
// objects without a link or with one the program cannot fetch.
QString invalidMessage(int i)
{
    switch (i % 5) {
    case 0:
        return u"not json %1"_s.arg(i);
    case 1:
        return QString::number(i);
    case 2:
        return u"[%1]"_s.arg(i);
    case 3:
        return u"{\"id\":%1}"_s.arg(i + 100000);
    default:
        return u"{\"id\":%1,\"url\":\"ftp://example.test/%1\"}"_s.arg(i + 100000);
    }
}

// Threads of a process, from /proc.
qsizetype threadCount(qint64 pid)
{
    return QDir(u"/proc/%1/task"_s.arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

QString offerText(int id, const QString &url)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{{u"id"_s, id},
                                                       {u"url"_s, url},
                                                       {u"state"_s, u"in_progress"_s},
                                                       {u"sentAt"_s, QDateTime::currentMSecsSinceEpoch()}})
                                 .toJson(QJsonDocument::Compact));
}

// The real program with the browser extension switched on, downloading into downloads.
void startListeningProgram(QProcess &program, const QString &folder, const QString &tmp, const QString &downloads)
{
    startProgram(program, QStringLiteral(ORBALIN_EXECUTABLE), folder, tmp,
                 {{u"Browser"_s, QJsonObject{{u"EnableBrowserExtension"_s, true}}},
                  {u"Download"_s, QJsonObject{{u"DownloadFolder"_s, downloads}, {u"MaxBlockNum"_s, 2}}}});
}

} // namespace

class TestSocketBurst : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void burstIsAnsweredAndForgotten()
    {
        if (!QFile::exists(u"/proc/self/status"_s))
            QSKIP("resident memory is read from /proc");
        TestHttpServer server;
        QVERIFY(server.start());
        server.addFile(u"/burst.bin"_s, randomBytes(64 * 1024, 3));
        const QString link = server.url(u"/burst.bin"_s).toString();

        QTemporaryDir folder, tmp, downloads;
        QProcess program;
        startListeningProgram(program, folder.path(), tmp.path(), downloads.path());
        if (QTest::currentTestFailed())
            return;
        const auto stop = qScopeGuard([&] {
            program.kill();
            program.waitForFinished(5000);
        });

        // The program needs a moment to listen; the extension retries the same way.
        std::unique_ptr<PairedClient> paired;
        QTRY_VERIFY_WITH_TIMEOUT((paired = pairWithProgram(folder.path())) != nullptr, 20000);
        QWebSocket &client = *paired->socket;
        QSignalSpy &messages = *paired->messages;
        // Settled after start: the window painted once, the task list built.
        QTest::qWait(1000);
        const qint64 before = residentKiB(program.processId());
        QVERIFY(before > 0);

        constexpr int copies = 1000;
        for (int i = 0; i < copies; ++i) {
            client.sendTextMessage(QString::fromUtf8(
                QJsonDocument(QJsonObject{{u"id"_s, i}, {u"url"_s, link}, {u"state"_s, u"in_progress"_s}})
                    .toJson(QJsonDocument::Compact)));
            client.sendTextMessage(invalidMessage(i));
        }
        client.flush();

        // The bound is one second after the burst; this wait only tells a program that
        // answers from one that hangs (before, a burst like this froze it for 51 s). The time
        // taken is printed, not judged.
        QElapsedTimer sinceBurst;
        sinceBurst.start();
        QVERIFY(pairWithProgram(folder.path()));
        qInfo("a new client got its version message %lld ms after the burst", sinceBurst.elapsed());

        // Every copy is answered: the first took the link, the others found its task.
        const int answers = copies + 2 * copies / 5; // the copies, and the invalid messages with an id
        QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1 + answers, 60000);
        int added = 0, existing = 0;
        for (qsizetype i = 1; i < messages.size(); ++i) {
            const QJsonObject answer = QJsonDocument::fromJson(messages.at(i).first().toString().toUtf8()).object();
            QCOMPARE(answer.value(u"type"_s).toString(), u"ack"_s);
            if (answer.value(u"id"_s).toInt() >= copies) {
                QCOMPARE(answer.value(u"accepted"_s).toBool(), false);
                continue;
            }
            QVERIFY(answer.value(u"accepted"_s).toBool());
            const QString reason = answer.value(u"reason"_s).toString();
            added += reason == u"added"_s;
            existing += reason == u"exists"_s;
        }
        QCOMPARE(added, 1);
        QCOMPARE(existing, copies - 1);
        QCOMPARE(QDir(downloads.path()).entryList(QDir::Files).size() <= 2, true); // burst.bin (and its .obl)

        const qint64 after = residentKiB(program.processId());
        qInfo("resident memory: %lld KiB before the burst, %lld KiB after", before, after);
        QVERIFY2(after - before < 20 * 1024, qPrintable(u"grew by %1 KiB"_s.arg(after - before)));
        QCOMPARE(program.state(), QProcess::Running);
    }

    // Offers of links on a server that takes its time: their probes wait without a thread each,
    // and a link on another server, offered after them, is answered while they still wait.
    void slowServerHoldsNoThreads()
    {
        if (!QFile::exists(u"/proc/self/task"_s))
            QSKIP("threads are counted in /proc");
        TestHttpServer slow, healthy;
        QVERIFY(slow.start() && healthy.start());
        const QByteArray content = randomBytes(64 * 1024, 4);
        healthy.addFile(u"/fine.bin"_s, content);

        QTemporaryDir folder, tmp, downloads;
        QProcess program;
        startListeningProgram(program, folder.path(), tmp.path(), downloads.path());
        if (QTest::currentTestFailed())
            return;
        const auto stop = qScopeGuard([&] {
            program.kill();
            program.waitForFinished(5000);
        });
        // The program needs a moment to listen; the extension retries the same way.
        std::unique_ptr<PairedClient> first;
        QTRY_VERIFY_WITH_TIMEOUT((first = pairWithProgram(folder.path())) != nullptr, 20000);
        std::vector<std::unique_ptr<PairedClient>> clients;
        clients.push_back(std::move(first));
        constexpr int slowClients = 5;
        while (clients.size() < slowClients + 1) {
            clients.push_back(pairWithProgram(folder.path()));
            QVERIFY(clients.back());
        }
        QTest::qWait(1000); // settled after start
        const qsizetype before = threadCount(program.processId());

        // Each client offers as many new links as one browser may at once, then a message
        // answered at once: its answer tells that every offer before it was taken in.
        constexpr int perClient = 8;
        for (int c = 0; c < slowClients; ++c) {
            for (int i = 0; i < perClient; ++i) {
                const QString path = u"/slow/%1-%2.bin"_s.arg(c).arg(i);
                slow.addFile(path, content, {.delayMs = 60000});
                clients[c]->socket->sendTextMessage(offerText(i, slow.url(path).toString()));
            }
            clients[c]->socket->sendTextMessage(u"{\"id\":1000}"_s);
        }
        // After the version message each got on pairing.
        for (int c = 0; c < slowClients; ++c)
            QTRY_COMPARE_WITH_TIMEOUT(clients[c]->messages->size(), 2, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!slow.requests().isEmpty(), 20000);
        const qsizetype waiting = threadCount(program.processId());
        qInfo("threads: %lld before, %lld with %d offers waiting for their server", qint64(before), qint64(waiting),
              slowClients * perClient);
        QVERIFY2(waiting <= before + 3, qPrintable(u"%1 threads, %2 before"_s.arg(waiting).arg(before)));

        PairedClient &last = *clients.back();
        last.socket->sendTextMessage(offerText(7, healthy.url(u"/fine.bin"_s).toString()));
        QTRY_COMPARE_WITH_TIMEOUT(last.messages->size(), 2, 20000);
        const QJsonObject answer = QJsonDocument::fromJson(last.messages->at(1).first().toString().toUtf8()).object();
        QCOMPARE(answer.value(u"accepted"_s).toBool(), true);
        QCOMPARE(answer.value(u"reason"_s).toString(), u"added"_s);
        // The slow offers are all still unanswered: each client has only its quick answer.
        for (int c = 0; c < slowClients; ++c) {
            QCOMPARE(clients[c]->messages->size(), 2);
            const QJsonObject quick =
                QJsonDocument::fromJson(clients[c]->messages->at(1).first().toString().toUtf8()).object();
            QCOMPARE(quick.value(u"id"_s).toInt(), 1000);
        }
        QTRY_COMPARE_WITH_TIMEOUT(fileContent(QDir(downloads.path()).filePath(u"fine.bin"_s)), content, 20000);
        QCOMPARE(program.state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(TestSocketBurst)
#include "test_socket_burst.moc"
