// The pairing secret, the native-messaging host's answers and registration, and the real
// program started as the browser starts its host.
#include "core/browser/native_messaging_host.h"
#include "core/browser/pairing_secret.h"
#include "core/platform/native_host_registration.h"
#include "core/settings/config.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The browser hands a host its caller's origin in this form, slash at the end included, and the
// manifest has to list it the same way.
const QString origin = u"chrome-extension://"_s + EXTENSION_ID + u"/"_s;

// Text that is no JSON object gives an empty object, so later lookups find empty values and the
// comparisons on them fail.
QJsonObject jsonOf(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

// Goes from the stored secret to the code made of it, the proofs, the host's answers and framing,
// the registration, and last the real program started through its own manifest. Each test makes
// the folders and secrets it needs, so none relies on another having run.
class TestPairing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void secretIsMadeOnceAndKeptPrivate()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(PairingSecret::fileName());
        const std::optional<QByteArray> secret = PairingSecret::loadOrCreate(folder.path());
        QVERIFY(secret);
        QCOMPARE(secret->size(), PairingSecret::size);
        // Qt may report the owner's rights a second time as those of the current user, so these
        // two bits are masked out. No other right may be left, neither execute nor one for the
        // group or others.
        QCOMPARE(QFileInfo(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(PairingSecret::loadOrCreate(folder.path()), secret);
        QCOMPARE(PairingSecret::load(folder.path()), secret);
        // No second file, such as a temporary one, may remain beside the secret.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{PairingSecret::fileName()});

        // Loosened permissions are tightened again.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        // Only the rights change. A new secret here would no longer match a code already handed
        // out.
        QCOMPARE(PairingSecret::loadOrCreate(folder.path()), secret);
        QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

        // A damaged file gives way to a new secret.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("not a code");
        file.close();
        const std::optional<QByteArray> renewed = PairingSecret::loadOrCreate(folder.path());
        // An empty optional would differ from the old secret as well, so its presence is checked
        // first.
        QVERIFY(renewed && renewed != secret);

        // Two programs never share a secret.
        QTemporaryDir other;
        QVERIFY(PairingSecret::loadOrCreate(other.path()) != renewed);
    }

    void secretInAFolderThatCannotBeWritten()
    {
        QTemporaryDir folder;
        // Without the write right no file can be made in the folder; the execute right stays so
        // that it can still be entered. Root is not bound by this, hence the skip.
        QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner);
        if (QFileInfo(folder.path()).isWritable())
            QSKIP("running as a user who may write anywhere");
        QString error;
        QVERIFY(!PairingSecret::loadOrCreate(folder.path(), &error));
        QVERIFY(!error.isEmpty());
        QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void pairingCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("valid");
        // 32 bytes are 256 bits. At five bits a letter they need 52 letters, which hold 260, so
        // the last letter has one data bit and four spare bits that must be zero.
        const QString code = PairingSecret::pairingCode(QByteArray(32, '\x5a'));
        QTest::newRow("as shown") << code << true;
        QTest::newRow("lower case") << code.toLower() << true;
        QTest::newRow("without dashes, with blanks") << u" "_s + QString(code).remove(u'-') + u"\n"_s << true;
        QTest::newRow("one letter short") << code.chopped(1) << false;
        QTest::newRow("one letter more") << code + u"A"_s << false;
        QTest::newRow("a letter outside base32") << QString(code).replace(0, 1, u"1"_s) << false;
        // 0x5a ends in a 0 bit, so the last letter is 'A', five zero bits. 'B' sets the lowest
        // spare bit: the 32 bytes would be the same, but the code is refused.
        QTest::newRow("bits after the last byte") << code.chopped(1) + u"B"_s << false;
        QTest::newRow("empty") << QString() << false;
    }

    void pairingCodes()
    {
        QFETCH(QString, code);
        QFETCH(bool, valid);
        const std::optional<QByteArray> secret = PairingSecret::fromPairingCode(code);
        // A mismatch ends the test here, so the dereference below is reached only when there is a
        // value.
        QCOMPARE(bool(secret), valid);
        if (valid)
            QCOMPARE(*secret, QByteArray(32, '\x5a'));
    }

    void codeRoundTrip()
    {
        // Random secrets reach letters and endings that the one repeated byte in pairingCodes does
        // not.
        for (int i = 0; i < 50; ++i) {
            const QByteArray secret = PairingSecret::randomBytes(PairingSecret::size);
            const QString code = PairingSecret::pairingCode(secret);
            // 52 letters for the 256 bits and 12 dashes, which fits 13 groups of four.
            QCOMPARE(code.size(), 52 + 12);
            QCOMPARE(PairingSecret::fromPairingCode(code), secret);
        }
    }

    void proofsDifferByDirection()
    {
        const QByteArray secret(32, 's'), a(32, 'a'), b(32, 'b');
        const QByteArray program = PairingSecret::proof(secret, PairingSecret::serverLabel, a, b);
        QCOMPARE(program.size(), 32);
        QVERIFY(PairingSecret::sameProof(program, PairingSecret::proof(secret, PairingSecret::serverLabel, a, b)));
        // With the same secret and values, the label alone must change the proof, so that one
        // side's proof cannot serve as the other's. The order of the two values and the secret
        // must matter as well.
        QVERIFY(!PairingSecret::sameProof(program, PairingSecret::proof(secret, PairingSecret::extensionLabel, a, b)));
        QVERIFY(!PairingSecret::sameProof(program, PairingSecret::proof(secret, PairingSecret::serverLabel, b, a)));
        QVERIFY(!PairingSecret::sameProof(program,
                                          PairingSecret::proof(QByteArray(32, 't'), PairingSecret::serverLabel, a, b)));
        // A shorter value must not pass because its bytes agree as far as they go, and an empty
        // one agrees trivially.
        QVERIFY(!PairingSecret::sameProof(program, program.left(31)));
        QVERIFY(!PairingSecret::sameProof(program, QByteArray()));
    }

    // Each row after the first changes one thing about the accepted request: the origin, the type,
    // the JSON or the secret. The origin used here is the constant above; in hostAnswers the
    // fetched column hides it.
    void hostAnswers_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QString>("origin");
        QTest::addColumn<bool>("hasSecret");
        QTest::addColumn<QString>("type");
        QTest::newRow("the extension") << QByteArray(R"({"type":"pairing"})") << origin << true << u"pairing"_s;
        QTest::newRow("another extension")
            << QByteArray(R"({"type":"pairing"})") << u"chrome-extension://abcdefghijklmnopabcdefghijklmnop/"_s << true
            << u"error"_s;
        QTest::newRow("no origin") << QByteArray(R"({"type":"pairing"})") << QString() << true << u"error"_s;
        QTest::newRow("another request") << QByteArray(R"({"type":"other"})") << origin << true << u"error"_s;
        QTest::newRow("no JSON") << QByteArray("pairing") << origin << true << u"error"_s;
        QTest::newRow("no secret") << QByteArray(R"({"type":"pairing"})") << origin << false << u"error"_s;
    }

    void hostAnswers()
    {
        QFETCH(QByteArray, request);
        QFETCH(QString, origin);
        QFETCH(bool, hasSecret);
        QFETCH(QString, type);
        const QByteArray secret(32, 'q');
        const QJsonObject answer = jsonOf(
            NativeMessagingHost::answer(request, origin, hasSecret ? std::optional<QByteArray>(secret) : std::nullopt));
        QCOMPARE(answer.value(u"type"_s).toString(), type);
        // The code is there exactly when the answer is a pairing, so an error must not carry the
        // secret along.
        QCOMPARE(answer.contains(u"code"_s), type == u"pairing"_s);
        if (answer.contains(u"code"_s))
            QCOMPARE(PairingSecret::fromPairingCode(answer.value(u"code"_s).toString()), secret);
    }

    void framesAsTheBrowserDoes()
    {
        QByteArray data = NativeMessagingHost::frame(R"({"type":"pairing"})");
        // Four bytes of length come before the 18 bytes of text, 22 in all.
        QCOMPARE(data.size(), 4 + 18);
        QBuffer buffer(&data);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QCOMPARE(NativeMessagingHost::readFrame(buffer), QByteArray(R"({"type":"pairing"})"));

        // This frame is complete, with all 2 MiB behind its length, so it is the size alone that
        // makes readFrame refuse it.
        QByteArray huge = NativeMessagingHost::frame(QByteArray(2 * 1024 * 1024, 'x'));
        QBuffer hugeBuffer(&huge);
        QVERIFY(hugeBuffer.open(QIODevice::ReadOnly));
        QVERIFY(!NativeMessagingHost::readFrame(hugeBuffer));

        // The whole frame has 6 bytes. Cut to 5, its length still announces two bytes of text
        // while one is there, and the reader must give nothing instead of the half text.
        QByteArray cut = NativeMessagingHost::frame("{}").left(5);
        QBuffer cutBuffer(&cut);
        QVERIFY(cutBuffer.open(QIODevice::ReadOnly));
        QVERIFY(!NativeMessagingHost::readFrame(cutBuffer));
    }

    void manifestNamesTheExtensionOnly()
    {
        const QJsonObject manifest = jsonOf(
            NativeHostRegistration::manifestText(u"/opt/o/orbalin-native-host"_s, EXTENSION_ID));
        // The browser looks a host up by this name, so it has to agree with the manifest's file
        // name and with the end of the registry keys.
        QCOMPARE(manifest.value(u"name"_s).toString(), u"org.orbalin.pairing"_s);
        QCOMPARE(manifest.value(u"type"_s).toString(), u"stdio"_s);
        QCOMPARE(manifest.value(u"path"_s).toString(), u"/opt/o/orbalin-native-host"_s);
        // The browser starts the host only for origins listed here. Comparing the whole array
        // rules out a second entry.
        QCOMPARE(manifest.value(u"allowed_origins"_s).toArray(), QJsonArray{origin});
    }

    void manifestPlaces()
    {
        // The base folder is an argument, so the paths for Linux and macOS can be checked on
        // whichever system runs the test. The order of the lists is compared too.
        QCOMPARE(NativeHostRegistration::linuxManifestFolders(u"/home/u/.config"_s),
                 (QStringList{u"/home/u/.config/chromium/NativeMessagingHosts"_s,
                              u"/home/u/.config/google-chrome/NativeMessagingHosts"_s,
                              u"/home/u/.config/microsoft-edge/NativeMessagingHosts"_s,
                              u"/home/u/.config/BraveSoftware/Brave-Browser/NativeMessagingHosts"_s}));
        QCOMPARE(
            NativeHostRegistration::macManifestFolders(u"/Users/u"_s),
            (QStringList{u"/Users/u/Library/Application Support/Chromium/NativeMessagingHosts"_s,
                         u"/Users/u/Library/Application Support/Google/Chrome/NativeMessagingHosts"_s,
                         u"/Users/u/Library/Application Support/Microsoft Edge/NativeMessagingHosts"_s,
                         u"/Users/u/Library/Application Support/BraveSoftware/Brave-Browser/NativeMessagingHosts"_s}));
        // On Windows the browsers find the manifest through a registry key instead of a fixed
        // folder, so each key ends in the host's name.
        QCOMPARE(NativeHostRegistration::windowsRegistryKeys(),
                 (QStringList{u"Software\\Chromium\\NativeMessagingHosts\\org.orbalin.pairing"_s,
                              u"Software\\Google\\Chrome\\NativeMessagingHosts\\org.orbalin.pairing"_s,
                              u"Software\\Microsoft\\Edge\\NativeMessagingHosts\\org.orbalin.pairing"_s,
                              u"Software\\BraveSoftware\\Brave-Browser\\NativeMessagingHosts\\org.orbalin.pairing"_s}));
    }

    void windowsLauncher()
    {
        // Echo must be off because standard output carries the framed answer, and echoed commands
        // would spoil it. Quotes keep the blank in "Program Files" within one argument, a percent
        // sign is doubled so that a%b is not read as the start of a variable, and %* passes on the
        // browser's arguments, the origin among them.
        QCOMPARE(NativeHostRegistration::launcherText(u"C:/Program Files/Orbalin/Orbalin.exe"_s,
                                                      u"C:/Users/a%b/Orbalin"_s, true),
                 QByteArray("@echo off\r\n\"C:\\Program Files\\Orbalin\\Orbalin.exe\" --native-messaging-host "
                            "\"C:\\Users\\a%%b\\Orbalin\" %*\r\n"));
    }

    // Registered as at start, then started the way the browser starts a host: from its
    // manifest's path, with the extension's origin, one framed request on its input.
    void registeredHostAnswersAsTheBrowserAsks()
    {
        QTemporaryDir config;
        // A quote and a blank in the folder: the launcher must pass it whole.
        QTemporaryDir base;
        const QString programFolder = base.filePath(u"it's a folder"_s);
        QVERIFY(QDir().mkpath(programFolder));
        // Points the registration at the temporary folder, so that the manifests of the user's own
        // browsers are not touched.
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        QVERIFY(NativeHostRegistration::registerHost(QStringLiteral(ORBALIN_EXECUTABLE), programFolder, EXTENSION_ID)
                    .isEmpty());
        const QStringList folders = NativeHostRegistration::linuxManifestFolders(config.path());
        QByteArray manifest;
        QList<QDateTime> written;
        // The configuration folder began empty, so this also shows that registration makes the
        // missing browser folders. After the loop, manifest holds the text from the last one.
        for (const QString &folder : folders) {
            QFile file(QDir(folder).filePath(u"org.orbalin.pairing.json"_s));
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
            manifest = file.readAll();
            written.append(QFileInfo(file).lastModified());
        }
        // A second start finds everything as it should be and writes nothing.
        QVERIFY(NativeHostRegistration::registerHost(QStringLiteral(ORBALIN_EXECUTABLE), programFolder, EXTENSION_ID)
                    .isEmpty());
        // An unchanged modification time is the sign that the file was not written again.
        for (qsizetype i = 0; i < folders.size(); ++i)
            QCOMPARE(QFileInfo(QDir(folders[i]).filePath(u"org.orbalin.pairing.json"_s)).lastModified(), written[i]);
        // A stale manifest (another copy's) is put right.
        const QString first = QDir(folders.first()).filePath(u"org.orbalin.pairing.json"_s);
        QFile stale(first);
        QVERIFY(stale.open(QIODevice::WriteOnly | QIODevice::Truncate));
        stale.write("{}");
        stale.close();
        QVERIFY(NativeHostRegistration::registerHost(QStringLiteral(ORBALIN_EXECUTABLE), programFolder, EXTENSION_ID)
                    .isEmpty());
        QVERIFY(stale.open(QIODevice::ReadOnly));
        // The first folder's manifest is held against the text kept from the last folder, so all
        // that differs between browsers is the place, not the content.
        QCOMPARE(stale.readAll(), manifest);
        qunsetenv("XDG_CONFIG_HOME");

        const QString hostPath = jsonOf(manifest).value(u"path"_s).toString();
        // Plays the browser's part for one request: the caller's origin is the argument, the frame
        // goes to standard input and the answer is read from standard output. A host that does not
        // finish in time gives an empty object, which fails the type checks below.
        const auto ask = [&](const QString &caller, const QByteArray &request) {
            QProcess host;
            host.start(hostPath, {caller});
            host.write(NativeMessagingHost::frame(request));
            // The host sees the end of its input once the frame has been written, so it is not
            // left waiting for another request.
            host.closeWriteChannel();
            if (!host.waitForFinished(30000))
                return QJsonObject();
            QByteArray out = host.readAllStandardOutput();
            QBuffer buffer(&out);
            buffer.open(QIODevice::ReadOnly);
            return jsonOf(NativeMessagingHost::readFrame(buffer).value_or(QByteArray()));
        };
        const QJsonObject answer = ask(origin, R"({"type":"pairing"})");
        QCOMPARE(answer.value(u"type"_s).toString(), u"pairing"_s);
        // The program's own secret, made by the host when the program has not run yet.
        QCOMPARE(PairingSecret::fromPairingCode(answer.value(u"code"_s).toString()),
                 PairingSecret::load(programFolder));
        // The host checks the caller itself: started directly like this, it does not have the
        // browser's own check of the manifest in front of it.
        QCOMPARE(ask(u"chrome-extension://abcdefghijklmnopabcdefghijklmnop/"_s, R"({"type":"pairing"})")
                     .value(u"type"_s)
                     .toString(),
                 u"error"_s);
        // Nothing but the secret was written in the program folder: no log, no configuration.
        QCOMPARE(QDir(programFolder).entryList(QDir::Files),
                 (QStringList{PairingSecret::fileName(), u"orbalin-native-host"_s}));
    }
};

QTEST_GUILESS_MAIN(TestPairing)
#include "test_pairing.moc"
