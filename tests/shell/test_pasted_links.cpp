// The add-task dialog's reading of a paste: links, digests after them, digest lines that
// name a link's file, and the digest field's forms.
#include "core/tasks/pasted_links.h"

#include <QTest>

using namespace Qt::StringLiterals;

using Line = PastedLinks::Line;
using Kind = PastedLinks::Line::Kind;
using Algorithm = ExpectedDigest::Algorithm;

// Both types travel through QTest::addColumn and QFETCH, which find them by meta-type. The macro
// specialises a Qt template, so it stays at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(QList<PastedLinks::Line>)
Q_DECLARE_METATYPE(std::optional<ExpectedDigest>)

namespace {

// Valid hex of 64, 40, 32 and 128 digits. sha1 is upper case on purpose, so that bare and prefixed
// digests are read in both cases; sha512 is 16 digits taken 8 times.
const QString sha256 = u"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"_s;
const QString sha1 = u"A94A8FE5CCB19BA61C4C0873D391E987982FBBD3"_s;
const QString md5 = u"098f6bcd4621d373cade4e832ca4e1bb"_s;
const QString sha512 = QString(u"ee26b0dd4af7e749"_s).repeated(8);

// fromHex gives the same bytes for either case, so expected values compare by value, not by
// spelling. It skips characters that are not hex, so pass only valid digits here.
ExpectedDigest digest(Algorithm algorithm, const QString &hex)
{
    return {algorithm, QByteArray::fromHex(hex.toLatin1())};
}

Line link(const QString &url, std::optional<ExpectedDigest> d = std::nullopt)
{
    return {Kind::Link, url, d};
}

// The link stays empty: lines that hold no usable link are expected to report none. BadDigest rows
// are written out in full instead, because they keep their link but carry no digest.
Line other(Kind kind, std::optional<ExpectedDigest> d = std::nullopt)
{
    return {kind, QString(), d};
}

} // namespace

class TestPastedLinks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs a pasted text with one expected entry per input line, in input order. QTest
    // runs parse() once for each row.
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<Line>>("lines");
        const QString a = u"https://example.com/dl/a.iso"_s;
        const QString b = u"http://example.com/b%20c.zip?x=1"_s;
        const ExpectedDigest s256 = digest(Algorithm::Sha256, sha256);

        QTest::newRow("links alone") << a + u'\n' + b << QList<Line>{link(a), link(b)};
        QTest::newRow("sha256 after the link") << a + u" sha256:"_s + sha256 << QList<Line>{link(a, s256)};
        QTest::newRow("any case, tab, trailing blank")
            << a + u"\tSHA256:"_s + sha256.toUpper() + u" "_s << QList<Line>{link(a, s256)};
        // The second link has two blanks before its digest, so the separator may be longer than
        // one character.
        QTest::newRow("sha1 md5 sha512 prefixes")
            << a + u" sha1:"_s + sha1 + u'\n' + b + u"  MD5:"_s + md5 + u"\nhttp://e.org/c sha512:"_s + sha512
            << QList<Line>{link(a, digest(Algorithm::Sha1, sha1)), link(b, digest(Algorithm::Md5, md5)),
                           link(u"http://e.org/c"_s, digest(Algorithm::Sha512, sha512))};
        QTest::newRow("aria2 spelling") << a + u" sha-256="_s + sha256 << QList<Line>{link(a, s256)};
        QTest::newRow("bare hex after the link") << a + u' ' + md5 << QList<Line>{link(a, digest(Algorithm::Md5, md5))};
        // 32 digits where sha256 needs 64: the link is still reported, without a digest.
        QTest::newRow("digest of a wrong length")
            << a + u" sha256:"_s + md5 << QList<Line>{{Kind::BadDigest, a, std::nullopt}};
        // 31 digits and a 'g' keep the length at 32, so only the check of the digits can refuse
        // it.
        QTest::newRow("digest with a non-hex digit")
            << a + u" md5:"_s + md5.left(31) + u'g' << QList<Line>{{Kind::BadDigest, a, std::nullopt}};
        // Unlike a malformed digest of a known algorithm, an unknown name makes the whole line
        // invalid and drops the link.
        QTest::newRow("unknown algorithm") << a + u" crc32:"_s + md5 << QList<Line>{other(Kind::Invalid)};
        QTest::newRow("blank inside a link") << u"http://example.com/a b"_s << QList<Line>{other(Kind::Invalid)};
        QTest::newRow("blank before the link")
            << u" "_s + a + u" sha256:"_s + sha256 << QList<Line>{other(Kind::Invalid)};
        // The digest has to reach a link further down, so links cannot be settled before the whole
        // text is read.
        QTest::newRow("tag line for a later link")
            << u"SHA256 (a.iso) = "_s + sha256 + u'\n' + a << QList<Line>{other(Kind::DigestLine, s256), link(a, s256)};
        // The link ends in b%20c.zip?x=1; it matches "b c.zip" once the query is dropped and the
        // %20 decoded.
        QTest::newRow("tag line, decoded name")
            << b + u"\nmd5 (b c.zip) = "_s + md5.toUpper()
            << QList<Line>{link(b, digest(Algorithm::Md5, md5)), other(Kind::DigestLine, digest(Algorithm::Md5, md5))};
        QTest::newRow("tag lines of sha1 and sha512")
            << a + u"\nSHA1 (a.iso) = "_s + sha1 + u"\nhttp://e.org/x/c.bin\nSHA512 (c.bin) = "_s + sha512
            << QList<Line>{link(a, digest(Algorithm::Sha1, sha1)),
                           other(Kind::DigestLine, digest(Algorithm::Sha1, sha1)),
                           link(u"http://e.org/x/c.bin"_s, digest(Algorithm::Sha512, sha512)),
                           other(Kind::DigestLine, digest(Algorithm::Sha512, sha512))};
        // The name holds a ')' itself, so the first one does not end it.
        QTest::newRow("name with parentheses")
            << u"http://e.org/a(1).iso\nSHA256 (a(1).iso) = "_s + sha256
            << QList<Line>{link(u"http://e.org/a(1).iso"_s, s256), other(Kind::DigestLine, s256)};
        QTest::newRow("tag line naming no link")
            << a + u"\nSHA256 (other.iso) = "_s + sha256 << QList<Line>{link(a), other(Kind::Unmatched, s256)};
        // The digest written beside the link wins. The tag line is marked as conflicting but still
        // carries its own digest.
        QTest::newRow("tag line against the link's own")
            << a + u" md5:"_s + md5 + u"\nSHA256 (a.iso) = "_s + sha256
            << QList<Line>{link(a, digest(Algorithm::Md5, md5)), other(Kind::Conflicting, s256)};
        // Agreement is no conflict, even when the link already has its digest.
        QTest::newRow("same digest twice") << a + u" sha256:"_s + sha256 + u"\nSHA256 (a.iso) = "_s + sha256
                                           << QList<Line>{link(a, s256), other(Kind::DigestLine, s256)};
        // Invalid rather than BadDigest: this line has no link to report.
        QTest::newRow("tag line of a wrong length")
            << a + u"\nSHA256 (a.iso) = "_s + md5 << QList<Line>{link(a), other(Kind::Invalid)};
        // Even no text counts as one line, so the result has one invalid entry instead of being
        // empty. A trailing line feed likewise adds one.
        QTest::newRow("empty text") << QString() << QList<Line>{other(Kind::Invalid)};
        QTest::newRow("trailing line feed") << a + u'\n' << QList<Line>{link(a), other(Kind::Invalid)};
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QList<Line>, lines);
        const QList<Line> parsed = PastedLinks::parse(text);
        // A failed QCOMPARE leaves the function, so the loop below never indexes past the end of
        // parsed.
        QCOMPARE(parsed.size(), lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QCOMPARE(int(parsed[i].kind), int(lines[i].kind));
            QCOMPARE(parsed[i].link, lines[i].link);
            // Compared before the values, so that the dereference below never meets an empty
            // optional.
            QCOMPARE(parsed[i].digest.has_value(), lines[i].digest.has_value());
            if (lines[i].digest)
                QCOMPARE(*parsed[i].digest, *lines[i].digest);
        }
    }

    // Without a name the number of digits picks the algorithm. An empty optional means that the
    // text is refused.
    void field_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<ExpectedDigest>>("expected");
        QTest::newRow("32 digits: MD5") << md5 << std::optional(digest(Algorithm::Md5, md5));
        QTest::newRow("40 digits: SHA-1") << sha1 << std::optional(digest(Algorithm::Sha1, sha1));
        // Blanks around the digits are ignored; the "blank inside" row shows that one between them
        // is not.
        QTest::newRow("64 digits: SHA-256")
            << u"  "_s + sha256 + u" "_s << std::optional(digest(Algorithm::Sha256, sha256));
        QTest::newRow("128 digits: SHA-512") << sha512 << std::optional(digest(Algorithm::Sha512, sha512));
        QTest::newRow("named") << u"SHA-512:"_s + sha512 << std::optional(digest(Algorithm::Sha512, sha512));
        QTest::newRow("aria2 form") << u"md5="_s + md5 << std::optional(digest(Algorithm::Md5, md5));
        // 32 digits alone would pass as MD5, but the name asks for 40.
        QTest::newRow("name against length") << u"sha1:"_s + md5 << std::optional<ExpectedDigest>();
        QTest::newRow("48 digits") << sha256.left(48) << std::optional<ExpectedDigest>();
        // 64 characters, the right length for SHA-256, so the refusal rests on the digits alone.
        QTest::newRow("not hex") << QString(u"z"_s).repeated(64) << std::optional<ExpectedDigest>();
        QTest::newRow("blank inside") << sha256.left(32) + u' ' + sha256.mid(32) << std::optional<ExpectedDigest>();
        QTest::newRow("empty") << QString() << std::optional<ExpectedDigest>();
    }

    void field()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<ExpectedDigest>, expected);
        QCOMPARE(PastedLinks::parseDigest(text), expected);
    }
};

// Creates no application object: these tests need neither an event loop nor a screen.
QTEST_APPLESS_MAIN(TestPastedLinks)
#include "test_pasted_links.moc"
