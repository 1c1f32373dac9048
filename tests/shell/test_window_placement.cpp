#include "core/settings/config.h"
#include "gui/startup.h"
#include "gui/window/main_window.h"
#include "kit/window/navigation_bar.h"

#include <QApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The window on a 1600 x 1000 screen at the zoom 1.5, set the way the program sets it:
// the screen offers 1066 x 666, less than the window's 960 x 780.
class TestWindowPlacement : public QObject
{
    Q_OBJECT

    QTemporaryDir appFolder;

private Q_SLOTS:
    void initTestCase()
    {
        cfg.appPath = appFolder.path();
        cfg.set(cfg.checkUpdateAtStartUp, false, false);
        QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), 1.5);
        QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().height() < 780);
    }

    void insideTheScreen()
    {
        MainWindow window;
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(available.contains(window.frameGeometry()),
                 qPrintable(u"%1,%2 %3x%4"_s.arg(window.x()).arg(window.y()).arg(window.width()).arg(window.height())));
        QCOMPARE(window.height(), available.height());

        // The expanded navigation pane does not widen the window, nor does folding it.
        const QSize size = window.size();
        window.navigationBar()->setExpanded(true);
        QCOMPARE(window.size(), size);
        window.navigationBar()->setExpanded(false);
        QCOMPARE(window.size(), size);
        QVERIFY(available.contains(window.frameGeometry()));
    }
};

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" ORBALIN_TEST_DATA "/small_screen.json");
    startup::applyZoom(1.5);
    QApplication app(argc, argv);
    TestWindowPlacement test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_window_placement.moc"
