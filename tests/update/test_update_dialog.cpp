// The update dialog filled from a release record, its download button, and the
// three outcomes of a check shown on a window, against a local stand-in API.

#include "core/logging/logger.h"
#include "core/settings/config.h"
#include "core/tasks/signal_bus.h"
#include "core/update/get_update_thread.h"
#include "fake_api.h"
#include "gui/dialogs/check_update.h"
#include "gui/dialogs/update_dialog.h"
#include "kit/style_sheet_manager.h"
#include "kit/theme.h"
#include "kit/widgets/info_bar.h"
#include "sample_release.h"

#include <QDir>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <spdlog/sinks/null_sink.h>

#include <ctime>

using namespace Qt::StringLiterals;

namespace {

// The record as the dialog takes it, while releaseBody gives the same sample as the bytes a server
// sends.
QVariantMap releaseContent()
{
    return sampleRelease().toVariantMap();
}

// Only the tag is replaced, so the dialog opened from this answer still shows the sample's three
// assets and its pre-release mark.
QByteArray releaseBody(const QString &tag)
{
    QJsonObject release = sampleRelease();
    release[u"tag_name"_s] = tag;
    return QJsonDocument(release).toJson();
}

// A cell without an item gives an empty text, so a table that is not filled fails the comparison
// with a readable difference instead of a crash.
QStringList rowTexts(const QTableWidget *table, int row)
{
    QStringList texts;
    for (int column = 0; column < table->columnCount(); ++column)
        texts.append(table->item(row, column) ? table->item(row, column)->text() : QString());
    return texts;
}

} // namespace

// Each test function and data row gets a fresh window. Dialogs, info bars and running checks
// become its children, so searching the window finds what this test made and nothing from an
// earlier one. Settings, theme and time zone are set once for the whole run.
class TestUpdateDialog : public QObject
{
    Q_OBJECT

private:
    // Serves as the download folder in the settings, so a download request can be recognised by
    // its path. It is removed with the test object.
    QTemporaryDir m_folder;
    std::unique_ptr<QWidget> m_window;

    QWidget *window() { return m_window.get(); }

private Q_SLOTS:
    void initTestCase()
    {
        // Dates show at the offset in effect now: pin it to UTC+8 (no daylight saving).
        qputenv("TZ", "CST-8");
        tzset();
        // Code that logs needs a default logger. This one throws the text away, since the log is
        // checked in the tests of the check itself.
        spdlog::set_default_logger(
            std::make_shared<spdlog::logger>("test", std::make_shared<spdlog::sinks::null_sink_mt>()));
        setTheme(Theme::Light);
        StyleSheetManager::instance().applyApplicationLook();
        QVERIFY(m_folder.isValid());
        cfg.set(cfg.proxyServer, u"Off"_s, false);
        // This folder and the block number below must turn up again in the download request that
        // downloadButton inspects.
        cfg.set(cfg.downloadFolder, m_folder.path(), false);
        cfg.set(cfg.maxBlockNum, 24, false);
        // Makes sure the setting accepted 24 unchanged, or the later comparison would fail for an
        // unrelated reason.
        QCOMPARE(cfg.maxBlockNum.value().toInt(), 24);
    }

    void init()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(1100, 800);
        m_window->show();
        // Visibility, geometry and mouse clicks mean little before the window is on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // Deleting the window takes its children along, so a dialog or info bar left open by a failed
    // test doesn't reach the next one.
    void cleanup() { m_window.reset(); }

    // Pins the fixed look of the dialog: sizes, margins, texts and the order of its parts. The
    // first half needs no visible dialog, while the checks after show() depend on a finished
    // layout.
    void form()
    {
        UpdateDialog dialog(window(), releaseContent());
        QCOMPARE(dialog.widget->layout(), dialog.verticalLayout);
        QCOMPARE(dialog.widget->minimumSize(), QSize(520, 650));
        QCOMPARE(dialog.widget->maximumSize(), QSize(920, 820));
        QCOMPARE(dialog.verticalLayout->contentsMargins(), QMargins(11, 11, 11, 11));
        QCOMPARE(dialog.verticalLayout->spacing(), 11);
        // An alpha of 76 out of 255 darkens the window behind by about 30 percent.
        QCOMPARE(dialog.maskColor(), QColor(0, 0, 0, 76));
        QVERIFY(dialog.isClosableOnMaskClicked());
        QCOMPARE(dialog.titleLabel->text(), u"检测到新版本"_s);
        QCOMPARE(dialog.sponsorButton->text(), u"Sponsor"_s);
        QCOMPARE(dialog.sponsorButton->fluentIcon(), FluentIcon::Heart);
        QCOMPARE(dialog.noButton->text(), u"稍后再说"_s);
        QCOMPARE(dialog.yesButton->text(), u"下载此版本"_s);
        QVERIFY(dialog.logTextEdit->isReadOnly());
        QCOMPARE(dialog.logTextEdit->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(dialog.logTextEdit->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(dialog.tableView->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(dialog.tableView->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
        QCOMPARE(dialog.tableView->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(!dialog.tableView->wordWrap());
        QVERIFY(dialog.tableView->verticalHeader()->isHidden());
        // Title, version, date, the gap and the sponsor button, left to right.
        QCOMPARE(dialog.horizontalLayout->count(), 5);
        QCOMPARE(dialog.horizontalLayout->itemAt(0)->widget(), dialog.titleLabel);
        // This is the largest size Qt allows a widget, 2^24 - 1. The gap asks for all the spare
        // width and so pushes the sponsor button to the right.
        QCOMPARE(dialog.horizontalLayout->itemAt(3)->spacerItem()->sizeHint().width(), 16777215);
        QCOMPARE(dialog.horizontalLayout->itemAt(4)->widget(), dialog.sponsorButton);
        QCOMPARE(dialog.horizontalLayout_2->itemAt(0)->widget(), dialog.noButton);
        QCOMPARE(dialog.horizontalLayout_2->itemAt(1)->widget(), dialog.yesButton);

        // Shown over the window, the sponsor button ends at the panel's right edge.
        dialog.show();
        QTRY_VERIFY(dialog.widget->isVisible());
        // The dialog itself covers the window as the mask, and the visible panel is its child
        // widget.
        QCOMPARE(dialog.geometry(), window()->rect());
        // The panel's own rectangle starts at 0, 0, which is the system the positions of its
        // children are given in, so the two can be compared below.
        const QRect panel = dialog.widget->rect();
        QVERIFY(panel.width() >= 520 && panel.width() <= 920);
        QVERIFY(panel.height() >= 650 && panel.height() <= 820);
        // right() is one less than left plus width in Qt. Both sides have that difference, so it
        // cancels out and the margin of 11 remains.
        const int rightGap = panel.right() - dialog.sponsorButton->geometry().right();
        QVERIFY2(rightGap >= 11 && rightGap <= 12,
                 qPrintable(QString::number(rightGap))); // the margin, give or take rounding
        QVERIFY(dialog.updatedDateLabel->geometry().right() < dialog.sponsorButton->geometry().left());
        // The date is shown whole, at its full width, whatever font draws it.
        const QLabel *date = dialog.updatedDateLabel;
        // At less than its preferred width the label would cut the text. The next check measures
        // the text itself, in case the preferred width is wrong.
        QCOMPARE(date->width(), date->sizeHint().width());
        QVERIFY2(date->fontMetrics().horizontalAdvance(date->text()) <= date->contentsRect().width(),
                 qPrintable(u"%1 of %2"_s.arg(date->fontMetrics().horizontalAdvance(date->text()))
                                .arg(date->contentsRect().width())));
    }

    void filledFromReleaseRecord()
    {
        QVariantMap content = releaseContent();
        // This is how a JSON null looks once the answer is turned into a variant map. It must give
        // empty notes, not the word "null".
        content[u"body"_s] = QVariant::fromValue(nullptr);
        UpdateDialog dialog(window(), content);
        // The dialog keeps the record as it came, with the null still in it.
        QCOMPARE(dialog.content, content);
        QCOMPARE(dialog.tabelViewInfos,
                 QList<QStringList>({{u"Orbalin-3.5.0-windows-x64-setup.exe"_s, u"46.00 MB"_s, u"1234"_s},
                                     {u"Orbalin-3.5.0-linux-x86_64.AppImage"_s, u"1.50 KB"_s, u"0"_s},
                                     {u"Orbalin-3.5.0-macos-arm64.dmg"_s, u"1.00 MB"_s, u"87"_s}}));
        QCOMPARE(dialog.urls.size(), 3);
        // The first address belongs to the first table row. The download button relies on this
        // shared order.
        QCOMPARE(dialog.urls.first(),
                 u"https://github.com/orbalin/orbalin/releases/download/v3.5.0/Orbalin-3.5.0-windows-x64-setup.exe"_s);
        QCOMPARE(dialog.tableView->rowCount(), 3);
        QCOMPARE(dialog.tableView->columnCount(), 3);
        // The lists held by the dialog were checked above, so comparing the cells with them proves
        // that the table shows the same.
        for (int row = 0; row < 3; ++row)
            QCOMPARE(rowTexts(dialog.tableView, row), dialog.tabelViewInfos.at(row));
        QStringList headers;
        for (int column = 0; column < 3; ++column)
            headers.append(dialog.tableView->horizontalHeaderItem(column)->text());
        QCOMPARE(headers, QStringList({u"文件名"_s, u"文件大小"_s, u"下载次数"_s}));
        // Columns fitted to their contents: the long file name is not cut.
        const QFontMetrics metrics(dialog.tableView->font());
        // The column must be wider than the text, not just equal, because a cell also has padding.
        QVERIFY(dialog.tableView->columnWidth(0) > metrics.horizontalAdvance(dialog.tabelViewInfos.first().first()));
        QCOMPARE(dialog.logTextEdit->toPlainText(), QString());
        // 05:07 UTC at the offset pinned in initTestCase. Without the pinned zone this text would
        // change with the machine.
        QCOMPARE(dialog.updatedDateLabel->text(), u"Updated Time：2024-11-03 13:07:00"_s);
        QCOMPARE(dialog.versionLabel->text(), u"Version: v3.5.0 Pre-Release"_s);
    }

    void notesAsMarkdownAndRelease()
    {
        QVariantMap content = releaseContent();
        content[u"prerelease"_s] = false;
        UpdateDialog dialog(window(), content);
        QCOMPARE(dialog.versionLabel->text(), u"Version: v3.5.0 Release"_s);
        // Plain text is what remains after the Markdown is rendered. Notes set as raw text would
        // still carry their hashes and asterisks.
        const QString plain = dialog.logTextEdit->toPlainText();
        QVERIFY2(plain.startsWith(u"新功能\n"_s), qPrintable(plain)); // the heading's hashes are markup
        QVERIFY(!plain.contains(u"**"_s));
        // The link must survive as a real link, which only the HTML shows.
        QVERIFY(dialog.logTextEdit->toHtml().contains(u"href=\"https://github.com/orbalin/orbalin/releases\""_s));
    }

    void downloadButton_data()
    {
        // Each row says which table row is clicked first and which address the download button
        // must then ask for. With three assets, no click means row 2, the last one.
        QTest::addColumn<int>("clickedRow"); // -1: no click, no current row
        QTest::addColumn<bool>("withAssets");
        QTest::addColumn<int>("requestedRow"); // -1: no request
        QTest::newRow("no current row: the last") << -1 << true << 2;
        QTest::newRow("first row clicked") << 0 << true << 0;
        QTest::newRow("middle row clicked") << 1 << true << 1;
        QTest::newRow("no assets: nothing") << -1 << false << -1;
    }

    void downloadButton()
    {
        QFETCH(int, clickedRow);
        QFETCH(bool, withAssets);
        QFETCH(int, requestedRow);
        QVariantMap content = releaseContent();
        // The list is emptied, not removed, because a record without the assets key is rejected as
        // unusable.
        if (!withAssets)
            content[u"assets"_s] = QVariantList();
        // The pointer turns null if the dialog is deleted on closing, and deleting a null pointer
        // at the end does nothing.
        QPointer<UpdateDialog> dialog = new UpdateDialog(window(), content);
        dialog->show();
        QTRY_VERIFY(dialog->tableView->isVisible());
        QCOMPARE(dialog->tableView->rowCount(), withAssets ? 3 : 0);
        // Showing the dialog must not select a row by itself, or the case without a click would
        // ask for that row instead of the last.
        QCOMPARE(dialog->tableView->currentRow(), -1);
        if (clickedRow >= 0) {
            // The rectangle is given in the coordinates of the viewport, so the click goes to the
            // viewport and not to the table around it.
            const QRect cell = dialog->tableView->visualRect(dialog->tableView->model()->index(clickedRow, 1));
            QTest::mouseClick(dialog->tableView->viewport(), Qt::LeftButton, {}, cell.center());
            QCOMPARE(dialog->tableView->currentRow(), clickedRow);
        }
        // Both spies start after the click on the table, so they count only what the buttons
        // cause.
        QSignalSpy requests(&signalBus, &SignalBus::addTaskSignal);
        QSignalSpy finished(dialog.data(), &QDialog::finished);
        QTest::mouseClick(dialog->yesButton, Qt::LeftButton);

        if (requestedRow < 0) {
            // With nothing to download the button neither sends a request nor closes the dialog.
            // The user can still leave with the other button, which counts as rejected.
            QCOMPARE(requests.size(), 0);
            QVERIFY(dialog->isVisible());
            QCOMPARE(finished.size(), 0);
            QTest::mouseClick(dialog->noButton, Qt::LeftButton);
            QCOMPARE(finished.size(), 1);
            QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
            QVERIFY(!dialog->isVisible());
            QCOMPARE(requests.size(), 0);
        } else {
            QCOMPARE(requests.size(), 1);
            // The arguments in order are the address, the folder, the block number, a text that is
            // empty here, the state and a flag.
            const QList<QVariant> request = requests.first();
            QCOMPARE(request.at(0).toString(), dialog->urls.at(requestedRow));
            QCOMPARE(request.at(1).toString(), m_folder.path());
            QCOMPARE(request.at(2).toInt(), 24);
            QCOMPARE(request.at(3).toString(), QString());
            QCOMPARE(request.at(4).toString(), u"working"_s);
            QCOMPARE(request.at(5).toBool(), false);
            // The request and the closing belong to the same click, so both must have happened
            // once by now.
            QCOMPARE(finished.size(), 1);
            QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
            QVERIFY(!dialog->isVisible());
        }
        delete dialog.data();
    }

    // A click beside the panel closes the dialog, as isClosableOnMaskClicked promises in form().
    void maskClickCloses()
    {
        UpdateDialog dialog(window(), releaseContent());
        dialog.show();
        QTRY_VERIFY(dialog.widget->isVisible());
        QSignalSpy finished(&dialog, &QDialog::finished);
        // The panel is at most 920 wide in a window of 1100, so a point in the corner hits the
        // mask and not the panel.
        QTest::mouseClick(&dialog, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(finished.size(), 1);
        QVERIFY(!dialog.isVisible());
    }

    // Sponsor has no action: the dialog stays and asks for nothing.
    void sponsorDoesNothing()
    {
        UpdateDialog dialog(window(), releaseContent());
        dialog.show();
        QTRY_VERIFY(dialog.sponsorButton->isVisible());
        // Watching the signal bus and the dialog together covers both effects a button here can
        // have: a download request and closing.
        QSignalSpy requests(&signalBus, &SignalBus::addTaskSignal);
        QSignalSpy finished(&dialog, &QDialog::finished);
        QTest::mouseClick(dialog.sponsorButton, Qt::LeftButton);
        QVERIFY(dialog.isVisible());
        QCOMPARE(requests.size(), 0);
        QCOMPARE(finished.size(), 0);
    }

    void checkOutcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body"); // empty: nothing listens
        QTest::addColumn<QString>("shown");   // "dialog", "info" or the error bar's text
        // As in the tests of the check, this row and the next one hold while the program's own
        // version is at least 3.4.2 and below 3.4.10.
        QTest::newRow("newer release") << 200 << releaseBody(u"v3.4.10"_s) << u"dialog"_s;
        QTest::newRow("same version") << 200 << releaseBody(u"v3.4.2"_s) << u"info"_s;
        QTest::newRow("error status, JSON body") << 403 << QByteArray("{\"message\": \"API rate limit exceeded\"}")
                                                 << u"获取更新失败：更新服务器拒绝了这次查询（HTTP 403），请稍后再试"_s;
        QTest::newRow("not JSON") << 200 << QByteArray("<html>busy</html>")
                                  << u"获取更新失败：更新服务器的回答无法识别"_s;
        QTest::newRow("connection refused")
            << 0 << QByteArray() << u"获取更新失败：无法连接到更新服务器，请检查网络连接或代理设置"_s;
    }

    void checkOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, shown);
        FakeApi api;
        api.status = status;
        api.body = body;
        QString root = api.root();
        if (body.isEmpty()) {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
            root = u"http://127.0.0.1:%1"_s.arg(closed.serverPort());
        }

        checkUpdate(window(), root);
        // No events have been turned since the call, so the new thread object must still be there,
        // as a child of the window.
        QCOMPARE(window()->findChildren<GetUpdateThread *>().size(), 1);
        // The thread goes once its one outcome is out.
        QTRY_VERIFY_WITH_TIMEOUT(window()->findChildren<GetUpdateThread *>().isEmpty(), 20000);
        // The thread may be gone before its outcome is on the screen, so this waits for a dialog
        // or a bar, whichever the row brings.
        QTRY_VERIFY(!window()->findChildren<UpdateDialog *>().isEmpty()
                    || !window()->findChildren<InfoBar *>().isEmpty());

        const QList<UpdateDialog *> dialogs = window()->findChildren<UpdateDialog *>();
        const QList<InfoBar *> bars = window()->findChildren<InfoBar *>();
        if (shown == u"dialog"_s) {
            // A newer release is announced by the dialog alone, with no bar beside it.
            QCOMPARE(bars.size(), 0);
            QCOMPARE(dialogs.size(), 1);
            UpdateDialog *dialog = dialogs.first();
            QVERIFY(dialog->isVisible());
            // The check opens it without blocking, so checkUpdate can return at once and the
            // window's events go on.
            QVERIFY(!dialog->isModal());
            QCOMPARE(dialog->versionLabel->text(), u"Version: v3.4.10 Pre-Release"_s);
            QCOMPARE(dialog->tableView->rowCount(), 3);
            // Closing it lets it go.
            QPointer<UpdateDialog> guard = dialog;
            // The guard turns null when the dialog is deleted. That may need another turn of the
            // event loop, so the next line waits for it.
            QTest::mouseClick(dialog->noButton, Qt::LeftButton);
            QTRY_VERIFY(guard.isNull());
            return;
        }
        // The remaining outcomes share one form: a single bar in the same place for the same time,
        // and no dialog. Only icon and texts tell them apart.
        QCOMPARE(dialogs.size(), 0);
        QCOMPARE(bars.size(), 1);
        InfoBar *bar = bars.first();
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->duration(), 5000);
        QCOMPARE(bar->position(), InfoBarPosition::TopRight);
        if (shown == u"info"_s) {
            QCOMPARE(bar->icon(), InfoBarIcon::Information);
            QCOMPARE(bar->title(), u"当前已是最新版本"_s);
            QCOMPARE(bar->content(), QString());
        } else {
            QCOMPARE(bar->icon(), InfoBarIcon::Error);
            QCOMPARE(bar->title(), u"检查更新失败"_s);
            // The title is the same for each failure, and the reason for this one stands in the
            // content.
            QCOMPARE(bar->content(), shown);
        }
        // Near the top right corner of the window.
        const QRect place = bar->geometry();
        // The distances are measured from the top and right edges. 60 leaves room for the bar's
        // margin without pinning its exact value.
        QVERIFY2(place.top() < 60 && window()->width() - place.right() < 60,
                 qPrintable(u"%1,%2 %3x%4"_s.arg(place.x()).arg(place.y()).arg(place.width()).arg(place.height())));
    }

    // Two checks at once: two outcomes, so two dialogs for a newer release.
    void concurrentChecks()
    {
        FakeApi api;
        api.body = releaseBody(u"v3.5.0"_s);
        // The second call comes while the first check is still running. It must neither replace
        // the first nor be dropped.
        checkUpdate(window(), api.root());
        checkUpdate(window(), api.root());
        QTRY_COMPARE_WITH_TIMEOUT(window()->findChildren<UpdateDialog *>().size(), 2, 20000);
        // Two requests show that each check asked the server for itself and that no answer was
        // shared.
        QCOMPARE(api.requests.size(), 2);
    }

    // Not a check of looks: writes the dialog over a window in both themes for a person to look at.
    void screenshots()
    {
        // The name lets the style rule below match this window only. Without it the background
        // would also reach child widgets such as the dialog.
        window()->setObjectName(u"shotWindow"_s);
        setThemedStyleSheet(window(), u"#shotWindow { background: @SolidBackgroundFillColorBase; }"_s);
        const QString folder = QStringLiteral(ORBALIN_BINARY_DIR "/shots");
        QVERIFY(QDir().mkpath(folder));
        UpdateDialog dialog(window(), releaseContent());
        dialog.show();
        for (const Theme theme : {Theme::Light, Theme::Dark}) {
            setTheme(theme);
            // The wait also gives the new theme time to be painted before the picture is taken.
            QTest::qWait(150); // the mask's fade-in is 83 ms
            const QString path = folder
                                 + (theme == Theme::Dark ? u"/update-dialog-dark.png"_s
                                                         : u"/update-dialog-light.png"_s);
            // The dialog is a child of the window, so grabbing the window includes it. A picture
            // that can't be written fails the test.
            QVERIFY(window()->grab().save(path));
        }
        // The theme belongs to the whole application, so it goes back to the one initTestCase
        // chose.
        setTheme(Theme::Light);
    }
};

// Widgets need a full QApplication, unlike the tests of the check, which get by without one.
QTEST_MAIN(TestUpdateDialog)
#include "test_update_dialog.moc"
