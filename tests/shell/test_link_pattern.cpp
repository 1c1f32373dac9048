/*
 * Checks small decision functions with plain values and no window: which lines count as links,
 * which native message and which window belong to an activation, and how a background effect's
 * name becomes a plan. The larger tests are tables: Qt Test calls the function ending in _data
 * first and then runs its partner once per row, where QFETCH reads the columns by name. Column
 * names and types must therefore agree in both functions.
 */
#include "core/platform/activation_message.h"
#include "core/platform/instance_activation.h"
#include "core/tasks/url_pattern.h"
#include "gui/window/background_effect.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestLinkPattern : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The whole line has to be a link: nothing is trimmed and nothing may stand around it. Many
    // rows come in pairs just inside and just outside a limit, so a changed rule shows up at its
    // edge.
    void links_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("valid");
        QTest::newRow("http") << u"http://example.com"_s << true;
        QTest::newRow("https with path") << u"https://dl.example.com/a/b.zip"_s << true;
        QTest::newRow("upper case") << u"HTTPS://EXAMPLE.COM/X"_s << true;
        QTest::newRow("query and fragment") << u"https://example.com/f?a=1&b=%20#top"_s << true;
        QTest::newRow("user and password") << u"http://user:pw@example.com/f"_s << true;
        QTest::newRow("non-ascii host") << u"http://例子.测试/文件"_s << true;
        QTest::newRow("hyphens between") << u"http://a--b.example-site.org"_s << true;
        QTest::newRow("port 2 digits") << u"http://example.com:80/"_s << true;
        // Ports of two and five digits pass, while one and six digits are refused further down.
        QTest::newRow("port 5 digits") << u"http://example.com:65535/x"_s << true;
        QTest::newRow("ipv4") << u"http://192.168.1.10:8080/a"_s << true;
        // Two-digit parts such as 05 and 00 pass in the middle of an address; 010 is refused
        // there, and as the first part too.
        QTest::newRow("ipv4 two-digit zero forms") << u"http://10.05.00.1/"_s << true;
        // The highest values accepted: 223 for the first part and 254 for the last. The rows with
        // 224 and 255 below are the first ones beyond.
        QTest::newRow("ipv4 223 and 254") << u"http://223.255.255.254"_s << true;
        QTest::newRow("leading blank") << u" http://example.com"_s << false;
        QTest::newRow("trailing blank") << u"http://example.com "_s << false;
        QTest::newRow("blank inside") << u"http://example.com/a b"_s << false;
        // Blanks beyond ASCII, before, inside (host, user, path) and after a link.
        for (const char16_t blank : {u'\u00a0', u'\u1680', u'\u2003', u'\u200b', u'\u2028', u'\u2029', u'\u202f',
                                     u'\u205f', u'\u3000', u'\ufeff', u'\u0085', u'\t'}) {
            const QString b(QChar{blank});
            // The row is named by its code, as the character itself would be invisible in a
            // report: a tab is hex 9, padded to U+0009. Twelve characters in six places make 72
            // rows.
            const QByteArray code = "U+" + QByteArray::number(int(blank), 16).rightJustified(4, '0');
            QTest::addRow("%s before", code.constData()) << b + u"http://example.com/f"_s << false;
            QTest::addRow("%s after", code.constData()) << u"http://example.com/f"_s + b << false;
            QTest::addRow("%s in host", code.constData()) << u"http://exam"_s + b + u"ple.com/f"_s << false;
            // Splits "com" into "c" and "om", so a pattern that stops at the blank and accepts the
            // rest must fail here.
            QTest::addRow("%s in top-level label", code.constData()) << u"http://example.c"_s + b + u"om"_s << false;
            QTest::addRow("%s in user", code.constData()) << u"http://us"_s + b + u"er@example.com/f"_s << false;
            QTest::addRow("%s in path", code.constData()) << u"http://example.com/a"_s + b + u"b"_s << false;
        }
        QTest::newRow("ftp") << u"ftp://example.com/f"_s << false;
        QTest::newRow("no top-level label") << u"http://localhost:8080/f"_s << false;
        QTest::newRow("digit in top-level label") << u"http://example.c0m"_s << false;
        QTest::newRow("one-letter top-level label") << u"http://example.c"_s << false;
        QTest::newRow("hyphen at label start") << u"http://-a.example.com"_s << false;
        QTest::newRow("hyphen at label end") << u"http://a-.example.com"_s << false;
        QTest::newRow("one-digit port") << u"http://example.com:8/f"_s << false;
        QTest::newRow("six-digit port") << u"http://example.com:123456"_s << false;
        QTest::newRow("ipv4 first 0") << u"http://0.1.2.3"_s << false;
        QTest::newRow("ipv4 first 224") << u"http://224.1.2.3"_s << false;
        QTest::newRow("ipv4 last 0") << u"http://10.1.2.0"_s << false;
        QTest::newRow("ipv4 last 255") << u"http://10.1.2.255"_s << false;
        QTest::newRow("ipv4 leading zero first") << u"http://010.1.2.3"_s << false;
        QTest::newRow("ipv4 three-digit 0xx") << u"http://10.010.2.3"_s << false;
        // An IPv4 address passes without a top-level label, whereas the name localhost above is
        // refused for lacking one.
        QTest::newRow("loopback has no top-level label") << u"http://127.0.0.1:8080/f"_s << true;
        QTest::newRow("empty") << QString() << false;
        // In many regular expressions $ also matches before a final line feed; this row demands
        // that the end of the string is really meant.
        QTest::newRow("line feed after") << u"http://example.com\n"_s << false;
        QTest::newRow("scheme only") << u"http://"_s << false;
    }

    void links()
    {
        QFETCH(QString, line);
        QFETCH(bool, valid);
        QCOMPARE(isValidLink(line), valid);
    }

    void activationMessage()
    {
        // Both parts must fit: the right event type with another number is refused, and so is the
        // right number with another event type.
        QVERIFY(isActivationMessage("windows_generic_MSG", 1025));
        QVERIFY(!isActivationMessage("windows_generic_MSG", 1024));
        QVERIFY(!isActivationMessage("xcb_generic_event_t", 1025));
    }

    // Another program's window titled "Orbalin" is not ours: only the marked one is.
    void instanceWindow()
    {
        QVERIFY(isInstanceWindow(u"Orbalin"_s, true, u"Orbalin"_s));
        QVERIFY(!isInstanceWindow(u"Orbalin"_s, false, u"Orbalin"_s));
        // The title must match as a whole. Beginning with the expected name is not enough, even
        // when the window carries the mark.
        QVERIFY(!isInstanceWindow(u"Orbalin - Editor"_s, true, u"Orbalin"_s));
    }

    void backgroundEffect_data()
    {
        // The material travels as an int, converted on both sides, so the enum needs no
        // registration as a meta type.
        QTest::addColumn<QString>("effect");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("material");
        QTest::addColumn<QString>("tint");
        QTest::addColumn<bool>("alternate");
        QTest::addColumn<bool>("transient");
        QTest::addColumn<bool>("mica");
        using M = BackgroundEffectPlan::Material;
        // Of the effects listed only Acrylic has a tint, and it depends on the theme: 00000030 for
        // dark, F2F2F230 for light.
        QTest::newRow("acrylic dark") << u"Acrylic"_s << true << int(M::Acrylic) << u"00000030"_s << false << false
                                      << false;
        QTest::newRow("acrylic light") << u"Acrylic"_s << false << int(M::Acrylic) << u"F2F2F230"_s << false << false
                                       << false;
        QTest::newRow("mica") << u"Mica"_s << true << int(M::Mica) << QString() << false << false << true;
        // MicaBlur and MicaAlt share the material of Mica and differ from it in one flag each:
        // transient here, alternate in the next row.
        QTest::newRow("mica blur") << u"MicaBlur"_s << false << int(M::Mica) << QString() << false << true << true;
        QTest::newRow("mica alt") << u"MicaAlt"_s << true << int(M::Mica) << QString() << true << false << true;
        QTest::newRow("aero") << u"Aero"_s << false << int(M::Aero) << QString() << false << false << false;
    }

    void backgroundEffect()
    {
        QFETCH(QString, effect);
        QFETCH(bool, dark);
        QFETCH(int, material);
        QFETCH(QString, tint);
        QFETCH(bool, alternate);
        QFETCH(bool, transient);
        QFETCH(bool, mica);
        const BackgroundEffectPlan plan = backgroundEffectPlan(effect, dark);
        QCOMPARE(int(plan.material), material);
        QCOMPARE(plan.tint, tint);
        // The theme is handed through to the plan unchanged, for effects without a tint as well.
        QCOMPARE(plan.dark, dark);
        QCOMPARE(plan.alternate, alternate);
        QCOMPARE(plan.transientBackdrop, transient);
        // Asked with the effect's name, not the plan, so both functions have to agree on which
        // names belong to Mica.
        QCOMPARE(isMicaFamily(effect), mica);
    }
};

// Runs with a QCoreApplication only, so this program needs no display; a test that builds a widget
// cannot be added here.
QTEST_GUILESS_MAIN(TestLinkPattern)
#include "test_link_pattern.moc"
