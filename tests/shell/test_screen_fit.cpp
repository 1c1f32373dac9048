/*
 * Runs the main window and three of its dialogs on an offscreen screen whose size and zoom come
 * from the environment, and measures whether everything fits. main() describes that screen to the
 * platform plugin and applies the zoom before the application object exists; initTestCase then
 * confirms that both took effect and stores the available area the tests share. The tests bring a
 * window to a size, let the layouts settle, and hand it to the two check helpers, which compare
 * rectangles in window coordinates.
 */
#include "core/settings/config.h"
#include "core/tasks/signal_bus.h"
#include "gui/cards/task_card.h"
#include "gui/dialogs/add_task_dialog.h"
#include "gui/dialogs/del_dialog.h"
#include "gui/dialogs/update_dialog.h"
#include "gui/pages/setting_interface.h"
#include "gui/pages/task_interface.h"
#include "gui/startup.h"
#include "gui/window/main_window.h"
#include "kit/theme.h"
#include "kit/widgets/check_box.h"
#include "kit/widgets/message_box.h"
#include "kit/widgets/primary_push_button.h"
#include "kit/widgets/push_button.h"
#include "kit/widgets/range_setting_card.h"
#include "kit/widgets/setting_card.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The screen of this run: width x height in pixels at a zoom, as ORBALIN_TEST_SCREEN gives it.
struct Screen
{
    // Used when the variable is unset or malformed. 1280 x 800 at 1.5 leaves about 853 x 533
    // logical pixels. The zoom stays a string because it goes into picture names as written.
    int width = 1280;
    int height = 800;
    QString zoom = u"1.5"_s;
};

Screen screenOfRun()
{
    Screen screen;
    static const QRegularExpression form(uR"(^(\d+)x(\d+)@([\d.]+)$)"_s);
    const QRegularExpressionMatch match = form.match(qEnvironmentVariable("ORBALIN_TEST_SCREEN"));
    if (match.hasMatch())
        screen = {match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3)};
    return screen;
}

// The release the update tests use: notes and several assets.
QVariantMap sampleRelease()
{
    // A file that cannot be read or parsed gives an empty map, which dialogsFit turns into a
    // failure.
    QFile file(QStringLiteral(ORBALIN_TEST_DATA "/../../update/data/release.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().toVariantMap();
}

// Puts widgets of different depths into one coordinate system. mapTo needs ancestor to be a real
// ancestor of widget.
QRect rectIn(const QWidget *widget, const QWidget *ancestor)
{
    return {widget->mapTo(ancestor, QPoint(0, 0)), widget->size()};
}

QString text(const QRect &rect)
{
    return u"%1,%2 %3x%4"_s.arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

} // namespace

// The window and its dialogs on one common screen: inside its available area, a dialog
// taller than the window scrolling its content with its buttons in view, nothing cut at
// the right, at the largest and at the smallest width the window takes.
class TestScreenFit : public QObject
{
    Q_OBJECT

    QTemporaryDir appFolder;
    // In logical pixels, after the zoom. Set once in initTestCase.
    QRect available;

    // Every setting card and every task card's buttons lie within the window's pages.
    void checkPagesFit(MainWindow &window)
    {
        // Pending resizes and layouts must run first, or the old geometry would be measured. The
        // same holds after each switch of page.
        QCoreApplication::processEvents();
        const QString size = u" in a window of "_s + text(window.geometry());
        window.switchTo(window.settingInterface);
        QCoreApplication::processEvents();
        const QRect settings = rectIn(window.settingInterface->viewport(), &window);
        QVERIFY(window.rect().contains(settings));
        const QList<SettingCard *> cards = window.settingInterface->findChildren<SettingCard *>();
        QVERIFY(!cards.isEmpty());
        for (const SettingCard *card : cards) {
            // Asks whether the card is hidden within the page, whatever the state of the window. A
            // hidden card's geometry says nothing about the fit.
            if (!card->isVisibleTo(window.settingInterface))
                continue;
            const QRect place = rectIn(card, &window);
            // Only the right edge counts: cards below the visible part are reached by scrolling.
            QVERIFY2(place.right() <= settings.right(),
                     qPrintable(QLatin1StringView(card->metaObject()->className()) + u' ' + card->objectName() + u' '
                                + text(place) + u" beyond "_s + text(settings) + size));
        }

        window.switchTo(window.taskInterface);
        QCoreApplication::processEvents();
        const QRect list = rectIn(window.taskInterface->viewport(), &window);
        QVERIFY(window.rect().contains(list));
        // Without a card the loop below would pass having checked nothing, so the caller must add
        // a task first.
        QVERIFY(!window.taskInterface->cards().isEmpty());
        for (const TaskCard *card : window.taskInterface->cards()) {
            QVERIFY2(list.contains(rectIn(card->cancelButton, &window)),
                     qPrintable(text(rectIn(card, &window)) + size));
            // A layout short of room could keep the button inside the list by squeezing it; the
            // full size rules that out, and the title must still keep some width.
            QCOMPARE(card->cancelButton->size(), QSize(31, 31));
            QVERIFY(card->TitleLabel->width() > 0);
        }
    }

    // The panel inside the window, its buttons shown in full, and what lies above them
    // reachable by scrolling when the panel is shorter than its content.
    void checkDialogFits(MainWindow &window, MaskDialogBase &dialog, const QList<QWidget *> &buttons)
    {
        // show() rather than exec(), which would block in its own event loop.
        dialog.show();
        QTRY_VERIFY(dialog.widget->isVisible());
        QCoreApplication::processEvents();
        QCOMPARE(dialog.geometry(), window.rect());
        const QRect panel = rectIn(dialog.widget, &window);
        QVERIFY2(window.rect().contains(panel), qPrintable(text(panel) + u" in "_s + text(window.rect())));
        for (QWidget *button : buttons) {
            QVERIFY(button->isVisible());
            // Lying inside the panel is not enough, as a squashed button does too; hence the
            // height check after it.
            const QRect place = rectIn(button, &window);
            QVERIFY2(panel.contains(place), qPrintable(text(place) + u" outside "_s + text(panel)));
            // (Less the 1 px line above a message box's buttons.)
            QVERIFY2(place.height() >= button->minimumSizeHint().height() - 1,
                     qPrintable(QLatin1StringView(button->metaObject()->className()) + u' ' + text(place)));
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        cfg.appPath = appFolder.path();
        cfg.set(cfg.checkUpdateAtStartUp, false, false);
        cfg.set(cfg.downloadFolder, appFolder.path(), false);
        available = QGuiApplication::primaryScreen()->availableGeometry();
        const Screen screen = screenOfRun();
        // 1280 / 1.5 is 853.33 while the geometry is whole pixels, hence the tolerance of 1. If
        // the screen or zoom did not apply, this fails and QTest runs none of the tests.
        QVERIFY(qAbs(available.width() - screen.width / screen.zoom.toDouble()) <= 1);
    }

    void windowFits()
    {
        MainWindow window;
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Sent once the window exists, since a signal without a receiver is lost. The long name
        // puts pressure on the card's width.
        Q_EMIT signalBus.addTaskSignal(u"http://127.0.0.1:1/long"_s, appFolder.path(), 8,
                                       u"一个很长很长的文件名_because-names-from-servers-run-long-2024-final.tar.gz"_s,
                                       u"finished"_s, true);
        QVERIFY2(available.contains(window.frameGeometry()), qPrintable(text(window.frameGeometry())));
        QVERIFY2(window.minimumSizeHint().width() <= available.width(),
                 qPrintable(QString::number(window.minimumSizeHint().width())));
        QVERIFY(window.minimumWidth() <= available.width());
        QVERIFY(window.minimumHeight() <= available.height());
        checkPagesFit(window);

        // Maximised, as wide as the screen allows: no wider than the screen.
        window.setGeometry(available);
        // Retried because a new geometry may arrive only after events are handled.
        QTRY_COMPARE(window.geometry(), available);
        checkPagesFit(window);

        // As narrow as it goes.
        window.resize(window.minimumWidth(), window.height());
        QTRY_COMPARE(window.width(), window.minimumWidth());
        checkPagesFit(window);
    }

    void dialogsFit()
    {
        MainWindow window;
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setGeometry(available);
        QTRY_COMPARE(window.geometry(), available);

        // Declared after the window, so it is destroyed first; the window, its parent, would
        // otherwise delete an object on the stack.
        AddTaskOptionDialog add(&window);
        checkDialogFits(window, add, {add.noButton, add.yesButton});
        // The slider at the bottom of the settings is reachable.
        add.contentScrollArea->ensureWidgetVisible(add.blockNumCard, 0, 0);
        QTRY_VERIFY2(rectIn(add.contentScrollArea->viewport(), &window).contains(rectIn(add.blockNumCard, &window)),
                     qPrintable(text(rectIn(add.contentScrollArea->viewport(), &window)) + u" / "_s
                                + text(rectIn(add.blockNumCard, &window)) + u" / panel "_s
                                + text(rectIn(add.widget, &window))));
        // A maximum above 0 means there is something to scroll. At 1280 x 800 and zoom 1.5 the
        // window is about 533 high, so this branch applies and the full-size one below does not.
        if (add.widget->height() < 620)
            QVERIFY(add.contentScrollArea->verticalScrollBar()->maximum() > 0);
        // Where the window has room, the panel has its own size.
        if (window.height() >= 680 + 2 * MaskDialogBase::windowMargin)
            QCOMPARE(add.widget->size(), QSize(680, 680));
        // Closed before the next dialog opens, so that each is measured alone.
        add.reject();

        DelDialog del(&window, u"一个很长很长的文件名_because-names-from-servers-run-long-2024-final.tar.gz"_s);
        checkDialogFits(window, del, {del.yesButton(), del.cancelButton(), del.checkBox});
        del.reject();

        const QVariantMap release = sampleRelease();
        QVERIFY(!release.isEmpty());
        UpdateDialog update(&window, release);
        checkDialogFits(window, update, {update.noButton, update.yesButton});
        update.reject();
    }

    // The add-task dialog at this screen and zoom, light and dark.
    void screenshots()
    {
        const Screen screen = screenOfRun();
        const QString shots = QStringLiteral(ORBALIN_BINARY_DIR) + u"/shots/shell"_s;
        QVERIFY(QDir().mkpath(shots));
        for (const Theme theme : {Theme::Light, Theme::Dark}) {
            setTheme(theme);
            MainWindow window;
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.setGeometry(available);
            QTRY_COMPARE(window.geometry(), available);
            AddTaskOptionDialog dialog(&window);
            dialog.linkTextEdit->setPlainText(u"https://example.com/files/release-2024.tar.gz"_s);
            dialog.show();
            QTest::qWait(200);
            // For example add-task-dialog-1280x800-at-1.5-light.png, so runs on different screens
            // do not overwrite each other's pictures.
            const QString name = u"/add-task-dialog-%1x%2-at-%3-%4.png"_s.arg(screen.width)
                                     .arg(screen.height)
                                     .arg(screen.zoom, theme == Theme::Dark ? u"dark"_s : u"light"_s);
            QVERIFY(window.grab().save(shots + name));
            dialog.reject();
        }
        setTheme(Theme::Light);
    }
};

// Written out instead of QTEST_MAIN because the platform and the zoom must be set before
// QApplication is constructed. The temporary folder is declared before the application and so
// outlives it.
int main(int argc, char **argv)
{
    const Screen screen = screenOfRun();
    QTemporaryDir configFolder;
    const QString config = configFolder.filePath(u"screen.json"_s);
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    // The size is in physical pixels with dpr 1, which leaves the scaling to applyZoom alone.
    file.write(u"{ \"screens\": [ { \"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": %1, \"height\": %2,"
               " \"logicalDpi\": 96, \"dpr\": 1 } ] }"_s.arg(screen.width)
                   .arg(screen.height)
                   .toUtf8());
    // Closing flushes the text, so the plugin finds a complete file.
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    // "1" is passed as "Auto"; other zooms go in as numbers.
    startup::applyZoom(screen.zoom == u"1"_s ? QVariant(u"Auto"_s) : QVariant(screen.zoom.toDouble()));
    QApplication app(argc, argv);
    TestScreenFit test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_screen_fit.moc"
