// The real program taking a download for which the user chose a place in the browser's Save
// dialog, from a paired client as the extension sends it: the file goes exactly where the user
// chose, or the offer is refused with a reason and the browser keeps the download. The program
// never makes a folder it was handed, never takes one relative to its own, and a name never
// leads out of the chosen folder or over a file that is there.
#include "paired_client.h"
#include "program_process.h"
#include "test_helpers.h"
#include "test_http_server.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestChosenFolder : public QObject
{
    Q_OBJECT

    TestHttpServer server;
    QTemporaryDir folder, tmp, downloads, chosen;
    QProcess program;
    std::unique_ptr<PairedClient> paired;
    QByteArray data = randomBytes(512 * 1024 + 5, 21);
    int offers = 0;

    // Offers the link with the given members and returns the program's answer.
    QJsonObject offer(const QString &path, const QJsonObject &members)
    {
        server.addFile(path, data);
        QJsonObject message = members;
        message.insert(u"id"_s, ++offers);
        message.insert(u"url"_s, server.url(path).toString());
        message.insert(u"state"_s, u"in_progress"_s);
        message.insert(u"sentAt"_s, double(QDateTime::currentMSecsSinceEpoch()));
        const qsizetype before = paired->messages->size();
        paired->socket->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
        if (!QTest::qWaitFor([&] { return paired->messages->size() > before; }, 30000))
            return {};
        return QJsonDocument::fromJson(paired->messages->last().first().toString().toUtf8()).object();
    }

    // The file is complete there, its progress file gone.
    bool finishedAt(const QString &path) const
    {
        return QTest::qWaitFor([&] { return fileContent(path) == data && !QFile::exists(path + u".obl"_s); }, 60000);
    }

    QString inChosen(const QString &name) const { return QDir(chosen.path()).filePath(name); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(server.start());
        startProgram(program, QStringLiteral(ORBALIN_EXECUTABLE), folder.path(), tmp.path(),
                     {{u"Browser"_s, QJsonObject{{u"EnableBrowserExtension"_s, true}}},
                      {u"Download"_s, QJsonObject{{u"DownloadFolder"_s, downloads.path()}, {u"MaxBlockNum"_s, 2}}}});
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT((paired = pairWithProgram(folder.path())) != nullptr, 20000);
    }

    // A client of its own for each case: one client may start only a few new tasks a second,
    // and refused offers count.
    void init()
    {
        paired = pairWithProgram(folder.path());
        QVERIFY(paired);
    }

    void cleanupTestCase()
    {
        program.kill();
        program.waitForFinished(5000);
    }

    // Saved there under the chosen name, quotes in the folder's name and all; nothing in the
    // program's own download folder.
    void savedWhereTheUserChose()
    {
        const QString place = inChosen(u"Bob's \"files\""_s);
        QVERIFY(QDir().mkpath(place));
        const QJsonObject answer = offer(u"/saved.bin"_s, QJsonObject{{u"filename"_s, u"my copy.bin"_s},
                                                                      {u"folder"_s, QString(place + u'/')}});
        QCOMPARE(answer.value(u"accepted"_s).toBool(), true);
        QCOMPARE(answer.value(u"reason"_s).toString(), u"added"_s);
        QVERIFY(finishedAt(QDir(place).filePath(u"my copy.bin"_s)));
        QCOMPARE(QDir(place).entryList(QDir::Files), QStringList{u"my copy.bin"_s});
        QVERIFY(QDir(downloads.path()).isEmpty());
        const QByteArray records = fileContent(QDir(folder.path()).filePath(u"Orbalin 记录文件"_s));
        QVERIFY2(records.contains(u"my copy.bin"_s.toUtf8()) && records.contains("Bob"), records.constData());
    }

    // A name that would leave the folder, hide the file or replace one there stays inside, visible
    // and beside the other.
    void namesStayInTheChosenFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("savedAs");
        QTest::newRow("up and out") << u"../../escaped.bin"_s << u"escaped.bin"_s;
        QTest::newRow("absolute") << u"/etc/escaped-too.bin"_s << u"escaped-too.bin"_s;
        QTest::newRow("hidden") << u".bash_login"_s << u"bash_login"_s;
        QTest::newRow("a file of the user's") << u"mine.txt"_s << u"mine (1).txt"_s;
    }

    void namesStayInTheChosenFolder()
    {
        QFETCH(QString, name);
        QFETCH(QString, savedAs);
        QVERIFY(writeFile(inChosen(u"mine.txt"_s), "the user's own"));
        const QJsonObject answer = offer(u"/name-%1.bin"_s.arg(offers),
                                         QJsonObject{{u"filename"_s, name}, {u"folder"_s, chosen.path()}});
        QCOMPARE(answer.value(u"accepted"_s).toBool(), true);
        QVERIFY(finishedAt(inChosen(savedAs)));
        QCOMPARE(fileContent(inChosen(u"mine.txt"_s)), QByteArray("the user's own"));
        QVERIFY(!QFile::exists(QDir(chosen.path()).filePath(u"../escaped.bin"_s)));
        QVERIFY(!QFile::exists(QDir(chosen.path()).filePath(u"../../escaped.bin"_s)));
    }

    // A folder the program cannot take as it is: refused, nothing made, no task.
    void unusableFoldersAreRefused_data()
    {
        QTest::addColumn<QString>("chosenFolder");
        QTest::newRow("missing") << chosen.path() + u"/not/there"_s;
        QTest::newRow("relative") << u"relative/place"_s;
        QTest::newRow("empty") << QString();
        QTest::newRow("a file") << inChosen(u"mine.txt"_s);
        QTest::newRow("in the resources") << u":/res"_s;
    }

    void unusableFoldersAreRefused()
    {
        QFETCH(QString, chosenFolder);
        QVERIFY(writeFile(inChosen(u"mine.txt"_s), "the user's own"));
        const QStringList before = QDir(chosen.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const QString path = u"/refused-%1.bin"_s.arg(offers);
        const QJsonObject answer = offer(path,
                                         QJsonObject{{u"filename"_s, u"refused.bin"_s}, {u"folder"_s, chosenFolder}});
        QCOMPARE(answer.value(u"accepted"_s).toBool(), false);
        QCOMPARE(answer.value(u"reason"_s).toString(), u"cannot write into the chosen folder"_s);
        QCOMPARE(QDir(chosen.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        QVERIFY(!QFileInfo::exists(QDir(folder.path()).filePath(u"relative"_s)));
        QVERIFY(QDir(downloads.path()).isEmpty());
        QVERIFY(!fileContent(QDir(folder.path()).filePath(u"Orbalin 记录文件"_s)).contains(path.toUtf8()));
    }

    // A folder the user may not write into: refused as well (not testable as root, who may).
    void readOnlyFolderIsRefused()
    {
        const QString readOnly = inChosen(u"read-only"_s);
        QVERIFY(QDir().mkpath(readOnly));
        QVERIFY(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner));
        const auto restore = qScopeGuard(
            [&] { QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
        if (QFileInfo(readOnly).isWritable())
            QSKIP("this user may write into any folder");
        const QJsonObject answer = offer(u"/read-only.bin"_s,
                                         QJsonObject{{u"filename"_s, u"ro.bin"_s}, {u"folder"_s, readOnly}});
        QCOMPARE(answer.value(u"accepted"_s).toBool(), false);
        QCOMPARE(answer.value(u"reason"_s).toString(), u"cannot write into the chosen folder"_s);
        QVERIFY(QDir(readOnly).isEmpty());
    }

    // Without a folder the program's own download folder is used, as before.
    void withoutAFolderTheDownloadFolder()
    {
        const QJsonObject answer = offer(u"/plain.bin"_s, QJsonObject{{u"filename"_s, u"plain.bin"_s}});
        QCOMPARE(answer.value(u"accepted"_s).toBool(), true);
        QVERIFY(finishedAt(QDir(downloads.path()).filePath(u"plain.bin"_s)));
        QVERIFY(!QFile::exists(inChosen(u"plain.bin"_s)));
        QCOMPARE(program.state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(TestChosenFolder)
#include "test_chosen_folder.moc"
