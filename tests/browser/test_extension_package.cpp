/*
 * Checks the browser extension package compiled into the program's resources. The container header
 * is taken apart by hand, and the archive behind it is listed twice, once by a small reader of the
 * central directory and once by the unzip tool. Both lists are sorted and held against the same
 * constant. Apart from that constant the tests share nothing, so they may run in any order.
 */
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QResource>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace {

// Kept in sorted order, since the tests sort what they find before comparing: icon128.png precedes
// icon16.png because '2' sorts before '6'.
const QStringList packageFiles{u"background.js"_s, u"icon128.png"_s, u"icon16.png"_s, u"icon48.png"_s,
                               u"manifest.json"_s, u"popup.html"_s,  u"popup.js"_s};

quint32 readLE32(const QByteArray &data, qsizetype at)
{
    return qFromLittleEndian<quint32>(data.constData() + at);
}
quint16 readLE16(const QByteArray &data, qsizetype at)
{
    return qFromLittleEndian<quint16>(data.constData() + at);
}

// Names in a ZIP archive's central directory.
QStringList zipEntries(const QByteArray &zip)
{
    // Searched from the back, because this record closes the archive and the same four bytes may
    // occur in file data. Its fixed part is 22 bytes, with the entry count at 10 and the
    // directory's offset at 16.
    const qsizetype end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0 || end + 22 > zip.size())
        return {};
    const int count = readLE16(zip, end + 10);
    qsizetype at = readLE32(zip, end + 16);
    QStringList names;
    for (int i = 0; i < count; ++i) {
        // A wrong signature or a header cut short gives an empty list, not a partial one. The
        // bound also covers the reads at 28, 30 and 32.
        if (at + 46 > zip.size() || zip.mid(at, 4) != QByteArray("PK\x01\x02", 4))
            return {};
        const int nameLength = readLE16(zip, at + 28);
        names << QString::fromUtf8(zip.mid(at + 46, nameLength));
        at += 46 + nameLength + readLE16(zip, at + 30) + readLE16(zip, at + 32);
    }
    return names;
}

} // namespace

class TestExtensionPackage : public QObject
{
    Q_OBJECT

private slots:
    void packageIsStoredUncompressed();
    void packageIsCrx3WithTheSevenFiles();
    void zipToolListsTheFiles();
    void resourceEqualsTheBuiltPackage();
    void guidePictureIsPresent();
};

void TestExtensionPackage::packageIsStoredUncompressed()
{
    QResource resource(u":/res/chrome_extension.crx"_s);
    QVERIFY(resource.isValid());
    QCOMPARE(resource.compressionAlgorithm(), QResource::NoCompression);
    QVERIFY(resource.size() > 1000);
}

void TestExtensionPackage::packageIsCrx3WithTheSevenFiles()
{
    QFile file(u":/res/chrome_extension.crx"_s);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    QCOMPARE(data.left(4), QByteArray("Cr24"));
    QCOMPARE(readLE32(data, 4), 3u);
    const quint32 headerLength = readLE32(data, 8);
    QVERIFY(headerLength > 256 && 12 + headerLength < quint32(data.size()));
    // Offsets inside the archive count from its own start, so the container header has to be cut
    // off before zipEntries can follow them.
    const QByteArray zip = data.mid(12 + headerLength);
    QCOMPARE(zip.left(4), QByteArray("PK\x03\x04", 4));

    QStringList names = zipEntries(zip);
    names.sort();
    QCOMPARE(names, packageFiles);
}

void TestExtensionPackage::zipToolListsTheFiles()
{
    const QString unzip = QStandardPaths::findExecutable(u"unzip"_s);
    if (unzip.isEmpty())
        QSKIP("unzip is not installed");
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(u"Extension.crx"_s);
    // An outside process cannot open a resource path, so it gets a copy on disk.
    QVERIFY(QFile::copy(u":/res/chrome_extension.crx"_s, path));

    QProcess process;
    process.start(unzip, {u"-Z1"_s, path});
    QVERIFY(process.waitForFinished(30000));
    QStringList names = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    names.sort();
    QCOMPARE(names, packageFiles);

    // The guide's steps: extract it like any archive.
    process.start(unzip, {u"-q"_s, path, u"-d"_s, folder.filePath(u"unpacked"_s)});
    QVERIFY(process.waitForFinished(30000));
    // A file that was not extracted loads as a null image of size 0 by 0, so this proves the
    // extraction too.
    QCOMPARE(QImage(folder.filePath(u"unpacked/icon128.png"_s)).size(), QSize(128, 128));
    QVERIFY(QImage(folder.filePath(u"unpacked/icon16.png"_s)).hasAlphaChannel());
}

void TestExtensionPackage::resourceEqualsTheBuiltPackage()
{
    QFile resource(u":/res/chrome_extension.crx"_s);
    QFile built(QStringLiteral(ORBALIN_EXTENSION_CRX));
    QVERIFY(resource.open(QIODevice::ReadOnly));
    QVERIFY(built.open(QIODevice::ReadOnly));
    QCOMPARE(resource.readAll(), built.readAll());
}

void TestExtensionPackage::guidePictureIsPresent()
{
    const QImage guide(u":/res/install_chrome_extension_guidance.png"_s);
    QVERIFY(!guide.isNull());
    QVERIFY(guide.width() >= 960);
}

QTEST_GUILESS_MAIN(TestExtensionPackage)
#include "test_extension_package.moc"
