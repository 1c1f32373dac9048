/*
 * Checks the platform side of the shell mostly through static functions that take plain values and
 * return plain values: tints, packed colours, backdrop plans, window edges and popup positions
 * need no window and no particular system. The exception is ThemeListener, which is run live on
 * Linux. There initTestCase() starts a session bus and publishes its address, a worker thread sits
 * in listen(), and the test sends settings signals and reads the reports under a mutex. The
 * address has to be set before the first call of QDBusConnection::sessionBus(), because Qt keeps
 * that connection for the rest of the process.
 */
#include "kit/platform/accent_color.h"
#include "kit/platform/theme_listener.h"
#include "kit/platform/window_effect.h"
#include "kit/widgets/acrylic_menu.h"
#include "kit/widgets/flyout.h"
#include "kit/widgets/info_bar_manager.h"
#include "kit/window/frameless_window.h"

#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#ifdef Q_OS_LINUX
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#endif

using namespace Qt::StringLiterals;

class TestKitShellPlatform : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void parseTint_data();
    void parseTint();
    void gradientColorIsAbgr();
    void micaPlan_data();
    void micaPlan();
    void accentFromAbgr();

    void reportOnlyChanges();
    void stopBeforeListenReturnsAtOnce();
    void portalChangesAreReported();

    void edgesAt_data();
    void edgesAt();
    void stackPosition_data();
    void stackPosition();
    void flyoutPlacement_data();
    void flyoutPlacement();
    void menuStaysInside();

private:
    // Stays in the NotRunning state when no daemon was started, which is what cleanupTestCase()
    // tests.
    QProcess m_bus;
};

void TestKitShellPlatform::initTestCase()
{
#ifdef Q_OS_LINUX
    // A private session bus, so the listener meets a real D-Bus without touching the user's.
    const QString daemon = QStandardPaths::findExecutable(u"dbus-daemon"_s);
    // A missing daemon is no failure: the other tests do not need it, and
    // portalChangesAreReported() skips itself when it finds no bus.
    if (daemon.isEmpty())
        return;
    // Without forking the daemon stays this process's direct child, so terminate() reaches it
    // later. The address is printed to descriptor 1, the standard output that QProcess reads.
    m_bus.start(daemon, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s});
    if (!m_bus.waitForReadyRead(5000))
        return;
    // The line ends with a newline, which must not become part of the address.
    const QByteArray address = m_bus.readLine().trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
#endif
}

void TestKitShellPlatform::cleanupTestCase()
{
    if (m_bus.state() != QProcess::NotRunning) {
        // Asks the daemon to end and gives it three seconds; if it is still running after that,
        // the QProcess destructor kills it.
        m_bus.terminate();
        m_bus.waitForFinished(3000);
    }
}

void TestKitShellPlatform::parseTint_data()
{
    QTest::addColumn<QString>("tint");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QColor>("color");
    // The digits are red, green, blue, then alpha, unlike QColor's own #AARRGGBB names. The last
    // pair, 30, is an alpha of 48 out of 255.
    QTest::newRow("dark acrylic") << u"00000030"_s << true << QColor(0, 0, 0, 0x30);
    QTest::newRow("light acrylic") << u"F2F2F230"_s << true << QColor(0xf2, 0xf2, 0xf2, 0x30);
    // Six digits carry no alpha and mean an opaque colour.
    QTest::newRow("no alpha") << u"102030"_s << true << QColor(0x10, 0x20, 0x30, 0xff);
    QTest::newRow("not hex") << u"GGGGGGGG"_s << false << QColor();
    // Ten digits must be refused as a whole, not cut down to the first eight.
    QTest::newRow("too long") << u"F2F2F2F2F2"_s << false << QColor();
    QTest::newRow("empty") << QString() << false << QColor();
}

void TestKitShellPlatform::parseTint()
{
    QFETCH(QString, tint);
    QFETCH(bool, valid);
    QFETCH(QColor, color);
    const std::optional<QColor> parsed = WindowEffect::parseTint(tint);
    QCOMPARE(parsed.has_value(), valid);
    // An empty optional must not be dereferenced, so the colour is compared for the valid rows
    // only. rgba() includes the alpha.
    if (valid)
        QCOMPARE(parsed->rgba(), color.rgba());
}

void TestKitShellPlatform::gradientColorIsAbgr()
{
    // Alpha goes into the highest byte and red into the lowest: 0x44, 0x33, 0x22, 0x11 from the
    // top. The four channels differ, so any swap shows.
    QCOMPARE(WindowEffect::gradientColor(QColor(0x11, 0x22, 0x33, 0x44)), 0x44332211u);
    QCOMPARE(WindowEffect::gradientColor(QColor(0xf2, 0xf2, 0xf2, 0x30)), 0x30f2f2f2u);
}

void TestKitShellPlatform::micaPlan_data()
{
    QTest::addColumn<int>("build");
    QTest::addColumn<bool>("alternate");
    QTest::addColumn<bool>("supported");
    QTest::addColumn<quint32>("attribute");
    QTest::addColumn<qint32>("value");
    // An unsupported build yields zeros, so a caller has to look at supported before using the
    // other two fields.
    QTest::newRow("Windows 10") << 19045 << false << false << 0u << 0;
    QTest::newRow("Windows 11 21H2") << 22000 << false << true << 1029u << 1;
    QTest::newRow("Windows 11 21H2, alternate falls back") << 22000 << true << true << 1029u << 1;
    // From one supported build to the other both attribute and value change, and here alternate
    // makes a difference: value 2 without it, 4 with it.
    QTest::newRow("Windows 11 22H2") << 22621 << false << true << 38u << 2;
    QTest::newRow("Windows 11 22H2, alternate") << 22621 << true << true << 38u << 4;
}

void TestKitShellPlatform::micaPlan()
{
    QFETCH(int, build);
    QFETCH(bool, alternate);
    QFETCH(bool, supported);
    QFETCH(quint32, attribute);
    QFETCH(qint32, value);
    const WindowEffect::MicaPlan plan = WindowEffect::micaPlan(build, alternate);
    QCOMPARE(plan.supported, supported);
    QCOMPARE(plan.attribute, attribute);
    QCOMPARE(plan.value, value);
    // Removing the effect must be supported on the same builds as applying it.
    const WindowEffect::MicaPlan removal = WindowEffect::micaRemovalPlan(build);
    QCOMPARE(removal.supported, supported);
    // The removal value turns at build 22523: of the rows above, 22621 expects 1 and 22000 expects
    // 0. Without support there is no value to check.
    if (supported)
        QCOMPARE(removal.value, build >= 22523 ? 1 : 0);
}

void TestKitShellPlatform::accentFromAbgr()
{
    // Read from the top, the bytes are alpha ff, blue d4, green 78, red 00. This is the reverse of
    // the packing in gradientColor().
    QCOMPARE(colorFromAbgr(0xffd47800u), QColor(0x00, 0x78, 0xd4));
}

void TestKitShellPlatform::reportOnlyChanges()
{
    // Empty means that nothing has been reported yet, so even the first "light" counts as a
    // change. reportFor() keeps the state in this variable, which is why a repeated call gives no
    // report.
    std::optional<bool> last;
    QCOMPARE(ThemeListener::reportFor(last, false), std::optional<QString>(u"Light"_s));
    QCOMPARE(ThemeListener::reportFor(last, false), std::nullopt);
    QCOMPARE(ThemeListener::reportFor(last, true), std::optional<QString>(u"Dark"_s));
    QCOMPARE(ThemeListener::reportFor(last, true), std::nullopt);
    QCOMPARE(ThemeListener::reportFor(last, false), std::optional<QString>(u"Light"_s));
}

void TestKitShellPlatform::stopBeforeListenReturnsAtOnce()
{
    ThemeListener listener;
    // The stop request must be remembered. If listen() forgot it, the call below would block this
    // thread and the test would never end.
    listener.stop();
    QVERIFY(listener.isStopped());
    // QFAIL here leaves just the lambda, but it still marks the test as failed.
    listener.listen([](const QString &) { QFAIL("nothing may be reported"); });
}

void TestKitShellPlatform::portalChangesAreReported()
{
#ifndef Q_OS_LINUX
    QSKIP("The desktop portal is a Linux facility");
#else
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        QSKIP("no dbus-daemon to run a session bus");

    ThemeListener listener;
    QMutex mutex;
    QStringList reports;
    // listen() blocks until stop() is called, so it gets a thread of its own, and the main thread
    // stays free to send signals and wait.
    QThread *thread = QThread::create([&] {
        listener.listen([&](const QString &theme) {
            // reports is written from the callback and read by the test thread, so both sides take
            // the lock.
            const QMutexLocker lock(&mutex);
            reports << theme;
        });
    });
    thread->setObjectName(u"ThemeListener"_s);
    thread->start();

    const auto send = [&bus](const QString &group, const QString &key, uint value) {
        QDBusMessage signal = QDBusMessage::createSignal(u"/org/freedesktop/portal/desktop"_s,
                                                         u"org.freedesktop.portal.Settings"_s, u"SettingChanged"_s);
        // The wrapping in QDBusVariant sends the value as a D-Bus variant, so the arguments are
        // string, string, variant, as the portal's signal has them.
        signal << group << key << QVariant::fromValue(QDBusVariant(value));
        QVERIFY(bus.send(signal));
    };
    const auto count = [&] {
        const QMutexLocker lock(&mutex);
        return reports.size();
    };
    // The listener subscribes on its own thread; repeat the first change until it is heard.
    for (int i = 0; i < 100 && count() == 0; ++i) {
        // The value 1 is reported as "Dark" and 2 as "Light", as the list at the end shows.
        send(u"org.freedesktop.appearance"_s, u"color-scheme"_s, 1);
        QTest::qWait(50);
    }
    // However many times the first change was repeated, it may be reported once only.
    QCOMPARE(count(), 1);
    // Three signals that must stay silent: another key, another group, and the value already
    // reported. The bus delivers one sender's messages in order, so once the fourth signal has
    // raised the count to 2, these have been handled too.
    send(u"org.freedesktop.appearance"_s, u"accent-color"_s, 2);
    send(u"org.gnome.desktop.interface"_s, u"color-scheme"_s, 2);
    send(u"org.freedesktop.appearance"_s, u"color-scheme"_s, 1);
    send(u"org.freedesktop.appearance"_s, u"color-scheme"_s, 2);
    QTRY_COMPARE(count(), 2);
    // Back to dark: a value seen earlier is a change again once another has come between.
    send(u"org.freedesktop.appearance"_s, u"color-scheme"_s, 1);
    QTRY_COMPARE(count(), 3);
    {
        const QMutexLocker lock(&mutex);
        QCOMPARE(reports, (QStringList{u"Dark"_s, u"Light"_s, u"Dark"_s}));
    }

    // Ends listen() from outside its thread. The thread must have finished before it is deleted,
    // since destroying a running QThread aborts the program, and it still uses the locals captured
    // above.
    listener.stop();
    QVERIFY(thread->wait(5000));
    delete thread;
#endif
}

void TestKitShellPlatform::edgesAt_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("edges");
    QTest::newRow("inside") << QPoint(100, 100) << 0;
    QTest::newRow("left") << QPoint(0, 100) << int(Qt::LeftEdge);
    // In a window 400 wide, x = 399 is the last column. The "outside" row uses 400, the first
    // point beyond it, and expects no edge.
    QTest::newRow("right") << QPoint(399, 100) << int(Qt::RightEdge);
    QTest::newRow("top") << QPoint(100, 2) << int(Qt::TopEdge);
    // Both distances count at once: 398 and 298 lie within 5 px of the right and bottom sides, so
    // two flags are combined.
    QTest::newRow("bottom right") << QPoint(398, 298) << int(Qt::RightEdge | Qt::BottomEdge);
    QTest::newRow("top left") << QPoint(1, 1) << int(Qt::LeftEdge | Qt::TopEdge);
    QTest::newRow("outside") << QPoint(400, 100) << 0;
}

void TestKitShellPlatform::edgesAt()
{
    QFETCH(QPoint, pos);
    QFETCH(int, edges);
    QCOMPARE(int(FramelessWindow::edgesAt(QSize(400, 300), pos, 5)), edges);
}

void TestKitShellPlatform::stackPosition_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QList<QSize>>("before");
    QTest::addColumn<int>("caption");
    QTest::addColumn<QPoint>("expected");
    // Sizes of the bars already in the stack, first one nearest the edge. The differing widths
    // must not influence the result.
    const QList<QSize> none;
    const QList<QSize> two{QSize(300, 48), QSize(250, 60)};
    QTest::newRow("top right, first") << int(InfoBarPosition::TopRight) << none << 0 << QPoint(800 - 200 - 24, 24);
    // Margin 24, then each earlier bar's height plus a gap of 12: 24 + 48 + 12 + 60 + 12 = 156. x
    // is 800 - 200 - 24 = 576.
    QTest::newRow("top right, third") << int(InfoBarPosition::TopRight) << two << 0
                                      << QPoint(800 - 200 - 24, 24 + 48 + 12 + 60 + 12);
    // Centred by its own width: (800 - 200) / 2 = 300.
    QTest::newRow("top, centred") << int(InfoBarPosition::Top) << none << 0 << QPoint(300, 24);
    QTest::newRow("bottom right, first") << int(InfoBarPosition::BottomRight) << none << 0
                                         << QPoint(800 - 200 - 24, 600 - 24 - 48);
    // The stack grows upwards from the bottom, and the new bar's own height is taken off as well,
    // because the position is its top left corner: 396.
    QTest::newRow("bottom right, third") << int(InfoBarPosition::BottomRight) << two << 0
                                         << QPoint(800 - 200 - 24, 600 - 24 - 48 - 12 - 60 - 12 - 48);
    QTest::newRow("default is top right") << int(InfoBarPosition::Default) << none << 0 << QPoint(576, 24);
    // Beside a frameless window's title bar buttons, which stay free.
    QTest::newRow("top right, beside the window's buttons")
        << int(InfoBarPosition::TopRight) << two << 138 << QPoint(800 - 200 - 24 - 138, 24 + 48 + 12 + 60 + 12);
    // 576 - 138 = 438: Default has to move aside just as TopRight does.
    QTest::newRow("default, beside the window's buttons")
        << int(InfoBarPosition::Default) << none << 138 << QPoint(800 - 200 - 24 - 138, 24);
    QTest::newRow("bottom right, buttons no matter")
        << int(InfoBarPosition::BottomRight) << none << 138 << QPoint(800 - 200 - 24, 600 - 24 - 48);
    QTest::newRow("top centre, buttons no matter") << int(InfoBarPosition::Top) << none << 138 << QPoint(300, 24);
}

void TestKitShellPlatform::stackPosition()
{
    QFETCH(int, position);
    QFETCH(QList<QSize>, before);
    QFETCH(int, caption);
    QFETCH(QPoint, expected);
    // The host is 800 x 600 and the new bar 200 x 48; the expected points above are worked out
    // from these.
    QCOMPARE(InfoBarManager::stackPosition(InfoBarPosition(position), QSize(800, 600), before, QSize(200, 48), caption),
             expected);
}

void TestKitShellPlatform::flyoutPlacement_data()
{
    // The expected point is the outer corner, shadow included, while gaps are measured from the
    // panel. Above a target at y = 500 the panel starts at 500 - 8 - 100 = 392 and the flyout 16
    // higher, at 376.
    QTest::addColumn<QRect>("target");
    QTest::addColumn<QPoint>("expected");
    // Flyout 232 x 132 including a 16 px shadow margin: panel 200 x 100.
    QTest::newRow("above, centred") << QRect(500, 500, 100, 32) << QPoint(550 - 116, 500 - 8 - 100 - 16);
    // Above, the panel would start at 40 - 8 - 100 = -68. Below, it starts 8 under the target's
    // end at 72, so the outer corner is at 80 - 16 = 64.
    QTest::newRow("no room above: below") << QRect(500, 40, 100, 32) << QPoint(550 - 116, 72 + 8 - 16);
    // Centring would put x at 1910 - 116 = 1794 and run past the right side, so it is pulled back
    // to 1920 - 232 = 1688.
    QTest::newRow("kept on screen, shadow and all")
        << QRect(1900, 500, 20, 20) << QPoint(1920 - 232, 500 - 8 - 100 - 16);
    // Below the target the outer corner would be at 2 + 8 - 16 = -6 and is held at 0.
    QTest::newRow("shadow not above the screen") << QRect(500, 0, 100, 2) << QPoint(550 - 116, 0);
    // The centre is x = 20, and 20 - 116 = -96 is held at 0.
    QTest::newRow("shadow not left of the screen") << QRect(10, 500, 20, 20) << QPoint(0, 500 - 8 - 100 - 16);
}

void TestKitShellPlatform::flyoutPlacement()
{
    QFETCH(QRect, target);
    QFETCH(QPoint, expected);
    QCOMPARE(Flyout::placement(target, QSize(232, 132), QRect(0, 0, 1920, 1080), 8, 16), expected);
}

void TestKitShellPlatform::menuStaysInside()
{
    const QRect area(0, 0, 1920, 1040);
    // 1900 + 200 passes the right side at 1920, so x becomes 1920 - 200. y is left alone, since
    // the two axes are corrected independently.
    QCOMPARE(AcrylicMenu::keepInside(QPoint(1900, 500), QSize(200, 180), area), QPoint(1720, 500));
    // The area ends at 1040, so y becomes 1040 - 180 = 860.
    QCOMPARE(AcrylicMenu::keepInside(QPoint(100, 1000), QSize(200, 180), area), QPoint(100, 860));
    QCOMPARE(AcrylicMenu::keepInside(QPoint(100, 100), QSize(200, 180), area), QPoint(100, 100));
}

// Starts a QCoreApplication: there is an event loop for D-Bus and waiting, but no test here may
// create a widget. The widget classes are used through their static functions alone.
QTEST_GUILESS_MAIN(TestKitShellPlatform)
#include "test_kit_shell_platform.moc"
