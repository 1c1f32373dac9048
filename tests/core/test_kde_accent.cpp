/*
 * Reads the accent colour from sample kdeglobals files and checks where the real file is looked
 * for. Input that gives no usable colour must end in "no colour" rather than a guess.
 */
#include "kit/platform/accent_color.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestKdeAccent : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void accent_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QColor>("color");

        QTest::newRow("three numbers") << u"good"_s << QColor(61, 174, 233);
        // The optional fourth number is the alpha value.
        QTest::newRow("four numbers") << u"four"_s << QColor(61, 174, 233, 128);
        QTest::newRow("missing key") << u"missing-key"_s << QColor();
        QTest::newRow("other section") << u"other-section"_s << QColor();
        QTest::newRow("junk") << u"junk"_s << QColor();
        QTest::newRow("two numbers") << u"two"_s << QColor();
        QTest::newRow("no file") << u"absent"_s << QColor();
    }

    void accent()
    {
        QFETCH(QString, file);
        QFETCH(QColor, color);
        const std::optional<QColor> found = kdeAccentColor(QStringLiteral(ORBALIN_TEST_DATA) + u"/kdeglobals/"_s
                                                           + file);
        // An invalid QColor stands for "nothing found", so the table needs no optional type.
        QCOMPARE(found.value_or(QColor()), color);
    }

    void pathFollowsXdgConfigHome()
    {
        qputenv("XDG_CONFIG_HOME", "/somewhere/config");
        QCOMPARE(kdeglobalsPath(), u"/somewhere/config/kdeglobals"_s);
        // Without the variable the path falls back to .config in the home folder.
        qunsetenv("XDG_CONFIG_HOME");
        QVERIFY(kdeglobalsPath().endsWith(u"/.config/kdeglobals"_s));
    }
};

QTEST_GUILESS_MAIN(TestKdeAccent)
#include "test_kde_accent.moc"
