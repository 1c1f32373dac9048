/*
 * Checks how colour tokens, the theme and the accent colour reach style sheets, live widgets and
 * icons. Theme and accent are shared by the whole process, so init() sets both back before each
 * test function and data row, and the expected light colours do not depend on the order of the
 * tests. The tests then change one of the two and compare what was rendered before and after.
 */
#include "kit/accent_palette.h"
#include "kit/fluent_colors.h"
#include "kit/fluent_icon.h"
#include "kit/style_sheet_manager.h"
#include "kit/theme.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

class TestKitStyle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { StyleSheetManager::instance().applyApplicationLook(); }

    void init()
    {
        setTheme(Theme::Light);
        setThemeColor(AccentPalette::windowsDefault());
    }

    void templateRendersTokens()
    {
        // A known token becomes an rgba() value with alpha from 0 to 255; an unknown one such as
        // @Nope stays as written.
        const QString out = StyleSheetManager::render(u"QLabel { color: @TextFillColorPrimary; x: @Nope; }"_s);
        QCOMPARE(out, u"QLabel { color: rgba(0, 0, 0, 228); x: @Nope; }"_s);
    }

    void themeSwitchRestylesLiveWidget()
    {
        QLabel label(u"开始下载"_s);
        setThemedStyleSheet(&label, u"QLabel { color: @TextFillColorPrimary; }"_s);
        label.show();
        QCOMPARE(label.styleSheet(), u"QLabel { color: rgba(0, 0, 0, 228); }"_s);
        // Created after the first rendering, so the count covers the theme switch alone and must
        // be exactly one.
        QSignalSpy restyled(&StyleSheetManager::instance(), &StyleSheetManager::styleChanged);

        setTheme(Theme::Dark);
        QCOMPARE(restyled.count(), 1);
        QCOMPARE(label.styleSheet(), u"QLabel { color: rgba(255, 255, 255, 255); }"_s);
        QCOMPARE(label.palette().color(QPalette::WindowText), QColor(Qt::white));
    }

    // A sheet the owner sets later is kept behind the themed one, where its rules win over equally
    // specific ones. The shown label is checked before the switch, both labels after it.
    void ownersStyleSheetSurvivesRestyle()
    {
        QLabel shown;
        QLabel hidden;
        const QString own = u"QLabel { border: none; background: transparent; }"_s;
        for (QLabel *label : {&shown, &hidden})
            setThemedStyleSheet(label, u"QLabel { color: @TextFillColorPrimary; }"_s);
        shown.show();
        for (QLabel *label : {&shown, &hidden})
            label->setStyleSheet(own);
        QVERIFY(shown.styleSheet().startsWith(u"QLabel { color: rgba(0, 0, 0, 228); }"_s));
        QVERIFY(shown.styleSheet().endsWith(own));
        setTheme(Theme::Dark);
        for (QLabel *label : {&shown, &hidden}) {
            QVERIFY(label->styleSheet().startsWith(u"QLabel { color: rgba(255, 255, 255, 255); }"_s));
            QVERIFY(label->styleSheet().endsWith(own));
        }
    }

    void accentChangeRestylesAccentTokens()
    {
        QLabel label;
        setThemedStyleSheet(&label, u"QLabel { color: @AccentFillColorDefault; }"_s);
        QCOMPARE(label.styleSheet(), u"QLabel { color: rgba(0, 103, 192, 255); }"_s);
        setThemeColor(QColor(0xE8, 0x11, 0x23));
        QVERIFY(!label.styleSheet().contains(u"rgba(0, 103, 192"_s));
        // In the light theme the default accent fill is shade -1 of the accent: for the Windows
        // default that is (0, 103, 192), the "dark1" row below.
        QCOMPARE(FluentColors::color(FluentColor::AccentFillColorDefault),
                 AccentPalette(QColor(0xE8, 0x11, 0x23)).shade(-1));
    }

    void defaultAccentShadesMatchWindows_data()
    {
        // Step 0 is the accent itself, negative steps are darker and positive ones lighter.
        QTest::addColumn<int>("step");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("dark1") << -1 << QColor(0x00, 0x67, 0xC0);
        QTest::newRow("base") << 0 << QColor(0x00, 0x78, 0xD4);
        QTest::newRow("light2") << 2 << QColor(0x4C, 0xC2, 0xFF);
    }

    void defaultAccentShadesMatchWindows()
    {
        QFETCH(int, step);
        QFETCH(QColor, expected);
        QCOMPARE(AccentPalette(AccentPalette::windowsDefault()).shade(step), expected);
    }

    void derivedShadesOrderedByLightness()
    {
        const AccentPalette palette(QColor(0x3D, 0xAE, 0xE9));
        // Stops at 2 because each round also reads step + 1; the six comparisons cover shades -3
        // to 3.
        for (int step = -3; step < 3; ++step)
            QVERIFY(palette.shade(step).lightnessF() < palette.shade(step + 1).lightnessF());
    }

    void iconFollowsTheme()
    {
        // The same icon object is used for both themes, so a picture kept from the light theme
        // would fail the dark check.
        const QIcon icon = fluentIcon(FluentIcon::Download);
        const QImage light = icon.pixmap(QSize(32, 32)).toImage();
        QVERIFY(!light.isNull());
        setTheme(Theme::Dark);
        const QImage dark = icon.pixmap(QSize(32, 32)).toImage();
        // Darkest painted pixel in light, lightest in dark: the outline took the text colour.
        auto extreme = [](const QImage &img, bool wantDark) {
            // Starts from the value that fails: if no pixel is opaque enough, light yields 255 and
            // dark 0, and both checks below fail.
            int best = wantDark ? 255 : 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x) {
                    const QColor c = img.pixelColor(x, y);
                    // Skips the transparent background and the soft edges, whose colours say
                    // little about the outline.
                    if (c.alpha() > 200)
                        best = wantDark ? qMin(best, c.value()) : qMax(best, c.value());
                }
            return best;
        };
        QVERIFY(extreme(light, true) < 60);
        QVERIFY(extreme(dark, false) > 200);
    }

    void everyIconLoads()
    {
        // Relies on the icons being numbered without gaps from 0 to Queue; one numbered after
        // Queue would not be covered.
        for (int i = 0; i <= int(FluentIcon::Queue); ++i) {
            const QByteArray svg = fluentIconSvg(FluentIcon(i), Qt::black);
            QVERIFY2(svg.startsWith("<svg fill="), qPrintable(fluentIconName(FluentIcon(i))));
        }
    }
};

// Widgets and pixmaps need a full QApplication, so the guiless variant would not do here.
QTEST_MAIN(TestKitStyle)
#include "test_kit_style.moc"
