/*
 * Drives the add-task dialog against a local HTTP server and checks both what it shows and what it
 * requests. Text put into the link editor is read by a pass, started by the debounce timer or by a
 * direct call to processTextChange; the pass sets up the rows and its probes report back through
 * addTableRowSignal. Confirming emits SignalBus::addTaskSignal, whose arguments the tests read
 * from a QSignalSpy. Server, download folder, parent window and the global cfg are shared, so
 * whatever one test leaves there is seen by the next.
 */
#include "core/settings/config.h"
#include "core/tasks/signal_bus.h"
#include "engine/net/proxy_resolution.h"
#include "engine/net/request_profile.h"
#include "engine/net/response_headers.h"
#include "engine/probe/file_name_methods.h"
#include "engine/probe/link_probe.h"
#include "engine/probe/safe_file_name.h"
#include "engine/text/readable_size.h"
#include "gui/dialogs/add_task_dialog.h"
#include "gui/pages/task_interface.h"
#include "gui/window/main_window.h"
#include "kit/theme.h"
#include "kit/widgets/caption_label.h"
#include "kit/widgets/info_bar.h"
#include "kit/widgets/line_edit.h"
#include "kit/widgets/message_box.h"
#include "kit/widgets/push_button.h"
#include "kit/widgets/push_setting_card.h"
#include "kit/widgets/range_setting_card.h"
#include "kit/widgets/setting_card.h"
#include "test_helpers.h"
#include "test_http_server.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Looks through the whole object tree below the host, so bars left by an earlier test are counted
// too. Tests that compare the exact list therefore delete the bars they caused.
QStringList warningTexts(QWidget *host)
{
    QStringList texts;
    for (const InfoBar *bar : host->findChildren<InfoBar *>())
        texts << bar->content();
    return texts;
}

// Gives an empty string both for a missing item and for an item without text, so the waiting
// macros can poll a row before its probe has filled it.
QString cell(const AddTaskOptionDialog &dialog, int row, int column)
{
    const QTableWidgetItem *item = dialog.taskTableWidget->item(row, column);
    return item ? item->text() : QString();
}

} // namespace

// Qt Test runs the private slots in the order they are declared, after initTestCase. A new test
// that raises warnings on the shared window has to remove them, or the exact comparisons further
// down will see them.
class TestAddTaskDialog : public QObject
{
    Q_OBJECT

    TestHttpServer server;
    // Serves as the configured download folder and is deleted with its content when the test
    // object goes.
    QTemporaryDir folder;
    // Parent of most dialogs here. The dialogs' warnings and message boxes are looked up among its
    // children.
    QWidget window;

    QString link(const QString &path) const { return server.url(path).toString(); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(server.start());
        // The sizes are picked for the size column: 1536 bytes are 1536 / 1024 = 1.50 KB, 10 bytes
        // stay in plain bytes, and the empty file must read 0.00 B rather than unknown.
        server.addFile(u"/a.bin"_s, QByteArray(1536, 'a'));
        server.addFile(u"/b.bin"_s, QByteArray(10, 'b'));
        server.addFile(u"/c.bin"_s, QByteArray());
        // The delay keeps this probe open while the quick ones return, which gives the tests a row
        // that is still unfilled.
        server.addFile(u"/slow.bin"_s, QByteArray(5, 's'), {.delayMs = 1500});
        server.addFile(u"/nolength.bin"_s, QByteArray(20, 'n'), {.omitContentLength = true});
        cfg.set(cfg.downloadFolder, folder.path());
        cfg.set(cfg.checkUpdateAtStartUp, false, false);
        // Larger than the 680 x 680 upper limit of the dialog's panel that opensEmpty checks.
        window.resize(900, 780);
    }

    void opensEmpty()
    {
        AddTaskOptionDialog dialog(&window);
        QVERIFY(dialog.linkTextEdit->toPlainText().isEmpty());
        QCOMPARE(dialog.taskTableWidget->rowCount(), 0);
        QCOMPARE(dialog.taskTableWidget->columnCount(), 2);
        QCOMPARE(dialog.taskTableWidget->horizontalHeaderItem(0)->text(), u"文件名"_s);
        QCOMPARE(dialog.taskTableWidget->horizontalHeaderItem(1)->text(), u"大小"_s);
        // Confirming is blocked only until a pass has run: clearedEditorWarnsFirstLine expects the
        // button enabled even with no rows.
        QVERIFY(!dialog.yesButton->isEnabled());
        QCOMPARE(dialog.downloadFolderCard->content(), folder.path());
        // The cards are checked by their place in the layout: folder 4, block number 5, and in
        // checksumField the checksum card 6. A widget inserted above them shifts all three
        // numbers.
        QCOMPARE(dialog.verticalLayout->indexOf(dialog.downloadFolderCard), 4);
        QCOMPARE(dialog.verticalLayout->indexOf(dialog.blockNumCard), 5);
        QCOMPARE(dialog.widget->maximumSize(), QSize(680, 680));
        QCOMPARE(dialog.widget->minimumSize(), QSize(510, 620));
    }

    // Three links and a line feed: one row per link, in order, filled by the probes,
    // and a warning for the empty fourth line; the pass runs once, 1000 ms after the edit.
    void passFillsRowsInOrder()
    {
        AddTaskOptionDialog dialog(&window);
        QSignalSpy rows(&dialog, &AddTaskOptionDialog::addTableRowSignal);
        dialog.linkTextEdit->setPlainText(link(u"/a.bin"_s) + u'\n' + link(u"/b.bin"_s) + u'\n' + link(u"/c.bin"_s)
                                          + u'\n');
        // Changing the text only arms the timer. The pass counter still reads 0 below, so no link
        // has been looked at yet.
        QVERIFY(dialog.debounceTimer().isActive());
        QCOMPARE(dialog.debounceTimer().interval(), 1000);
        QCOMPARE(dialog.currentPass(), 0u);
        // Allows three times the 1000 ms interval, so that a slow machine does not fail the test.
        QTRY_COMPARE_WITH_TIMEOUT(dialog.currentPass(), 1u, 3000);
        // The rows exist as soon as the pass has run; their texts arrive later, with the probes,
        // which is why the cells are compared only after three signals.
        QCOMPARE(dialog.taskTableWidget->rowCount(), 3);
        QVERIFY(dialog.yesButton->isEnabled());
        QCOMPARE(warningTexts(&window), QStringList{u"第4个链接无效!"_s});
        QTRY_COMPARE_WITH_TIMEOUT(rows.size(), 3, 10000);
        QCOMPARE(cell(dialog, 0, 0), u"a.bin"_s);
        QCOMPARE(cell(dialog, 0, 1), u"1.50 KB"_s);
        QCOMPARE(cell(dialog, 1, 0), u"b.bin"_s);
        QCOMPARE(cell(dialog, 1, 1), u"10.00 B"_s);
        QCOMPARE(cell(dialog, 2, 0), u"c.bin"_s);
        QCOMPARE(cell(dialog, 2, 1), u"0.00 B"_s);
        QVERIFY(dialog.taskTableWidget->item(0, 0)->flags() & Qt::ItemIsEditable);
        // Both flags are tested in one mask, so the size cell fails here if it is either editable
        // or selectable.
        QVERIFY(!(dialog.taskTableWidget->item(0, 1)->flags() & (Qt::ItemIsEditable | Qt::ItemIsSelectable)));
        // Writing probe results into the table must not count as an edit that starts another pass.
        QCOMPARE(dialog.currentPass(), 1u);
        // Deleted at once rather than with deleteLater, because a bar waiting for the event loop
        // would still be found by the next test's warningTexts.
        for (InfoBar *bar : window.findChildren<InfoBar *>())
            delete bar;
    }

    void clearedEditorWarnsFirstLine()
    {
        AddTaskOptionDialog dialog(&window);
        dialog.linkTextEdit->setPlainText(link(u"/a.bin"_s));
        dialog.processTextChange();
        QCOMPARE(dialog.taskTableWidget->rowCount(), 1);
        dialog.linkTextEdit->clear();
        dialog.processTextChange();
        QCOMPARE(dialog.taskTableWidget->rowCount(), 0);
        QVERIFY(dialog.yesButton->isEnabled());
        QCOMPARE(warningTexts(&window), QStringList{u"第1个链接无效!"_s});
        for (InfoBar *bar : window.findChildren<InfoBar *>())
            delete bar;
    }

    // A probe of an earlier pass returns after the text changed: its row never appears.
    void staleResultsDropped()
    {
        AddTaskOptionDialog dialog(&window);
        QSignalSpy rows(&dialog, &AddTaskOptionDialog::addTableRowSignal);
        // The server holds this answer for 1500 ms, so the probe is still under way when the
        // second pass starts right below.
        dialog.linkTextEdit->setPlainText(link(u"/slow.bin"_s));
        dialog.processTextChange();
        dialog.linkTextEdit->setPlainText(link(u"/b.bin"_s));
        dialog.processTextChange();
        // Waits for both probes to report, the outdated one included. Only then does the single
        // b.bin row prove that the late result was dropped and not merely missing so far.
        QTRY_COMPARE_WITH_TIMEOUT(rows.size(), 2, 10000);
        QCOMPARE(dialog.taskTableWidget->rowCount(), 1);
        QCOMPARE(cell(dialog, 0, 0), u"b.bin"_s);

        // The same rule without any timing: the first argument is the pass number, and pass 1 is
        // older than the current one, so row 0 must keep its text.
        dialog.addTableRow(1, 0, u"late.bin"_s, 1);
        QCOMPARE(cell(dialog, 0, 0), u"b.bin"_s);
    }

    // The dialog corrects a name while setText is still running, so the cell can be compared on
    // the next line without waiting. An emptied cell falls back to the name it had.
    void editedNames()
    {
        AddTaskOptionDialog dialog(&window);
        dialog.linkTextEdit->setPlainText(link(u"/a.bin"_s));
        dialog.processTextChange();
        QTRY_COMPARE_WITH_TIMEOUT(cell(dialog, 0, 0), u"a.bin"_s, 10000);
        QTableWidgetItem *item = dialog.taskTableWidget->item(0, 0);
        item->setText(QString());
        QCOMPARE(item->text(), u"a.bin"_s);
        item->setText(u"renamed.bin"_s);
        QCOMPARE(item->text(), u"renamed.bin"_s);
        // A typed name is one file-name component, like a probed one.
        item->setText(u"../../etc/evil.bin"_s);
        // The expected text comes from safeFileName itself, so cell and helper must agree. The
        // check for a slash below is separate and would also catch a helper that let one through.
        QCOMPARE(item->text(), safeFileName(u"../../etc/evil.bin"_s));
        QVERIFY(!item->text().contains(u'/'));
    }

    // Confirming before every probe returned: each filled row's name goes to its own
    // link, the others go without a name; the folder is created and given in native form.
    void confirmCarriesNames()
    {
        // Neither "new" nor "new/sub" exists yet, so the missing parents must be created as well.
        // The trailing slash has to be gone in the requested path.
        const QString target = folder.filePath(u"new/sub/"_s);
        AddTaskOptionDialog dialog(&window);
        QSignalSpy rows(&dialog, &AddTaskOptionDialog::addTableRowSignal);
        QSignalSpy requests(&signalBus, &SignalBus::addTaskSignal);
        // Four lines but three rows: the third is no link and gets none, so c.bin is line index 3
        // and row index 2. Matching names to links by line number alone would go wrong from there
        // on.
        const QStringList links{link(u"/a.bin"_s), link(u"/slow.bin"_s), u"not a link"_s, link(u"/c.bin"_s)};
        dialog.linkTextEdit->setPlainText(links.join(u'\n'));
        dialog.processTextChange();
        // The two reports are those of a.bin and c.bin; slow.bin is still being held back, so row
        // 1 stays empty as the next check demands.
        QTRY_COMPARE_WITH_TIMEOUT(rows.size(), 2, 10000);
        QCOMPARE(cell(dialog, 1, 0), QString());
        dialog.taskTableWidget->item(0, 0)->setText(u"first.bin"_s);
        dialog.downloadFolderCard->setContent(target);

        dialog.onYesButtonClicked();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(QFileInfo(target).isDir());
        // One request for each valid link; the invalid line is left out without stopping the
        // others.
        QCOMPARE(requests.size(), 3);
        const QStringList names{u"first.bin"_s, QString(), u"c.bin"_s};
        // Maps each request to its line in the links list. Index 2 is skipped, so the third
        // request is compared with links.at(3), the c.bin link.
        const QList<int> linkIndex{0, 1, 3};
        for (int i = 0; i < 3; ++i) {
            const QList<QVariant> &request = requests.at(i);
            QCOMPARE(request.at(0).toString(), links.at(linkIndex.at(i)));
            // The folder is expected cleaned first and then in the platform's separators, the same
            // for all three requests.
            QCOMPARE(request.at(1).toString(), QDir::toNativeSeparators(QDir::cleanPath(target)));
            QCOMPARE(request.at(2).toInt(), cfg.get(cfg.maxBlockNum).toInt());
            QCOMPARE(request.at(3).toString(), names.at(i));
            QCOMPARE(request.at(4).toString(), u"working"_s);
            QCOMPARE(request.at(5).toBool(), false);
        }
        // A folder chosen in the dialog holds for these requests only; the saved setting keeps its
        // value.
        QCOMPARE(cfg.get(cfg.downloadFolder).toString(), folder.path());
        // The late probe of the closed dialog is dropped.
        QTRY_VERIFY_WITH_TIMEOUT(rows.size() >= 3, 10000);
        QCOMPARE(cell(dialog, 1, 0), QString());
    }

    // "校验值" holds the digest of a single link: its length tells the kind, and what cannot
    // be used is said on the card in the error colour and keeps the dialog open.
    void checksumField()
    {
        // Written in upper case on purpose: the request at the end must carry it in lower case.
        const QString sha256 = u"9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08"_s;
        AddTaskOptionDialog dialog(&window);
        QSignalSpy requests(&signalBus, &SignalBus::addTaskSignal);
        QCOMPARE(dialog.verticalLayout->indexOf(dialog.checksumCard), 6);
        QCOMPARE(dialog.checksumCard->title(), u"校验值"_s);
        QVERIFY(!dialog.hasChecksumError());
        // Kept so that the end of the test can check that the very same text returns once nothing
        // is typed or pasted.
        const QString hint = dialog.checksumCard->content();
        dialog.linkTextEdit->setPlainText(link(u"/a.bin"_s));
        dialog.processTextChange();

        // Valid lengths in hex digits are 32, 40, 64 and 128; for instance "a1" repeated 20 times
        // gives 40 and so SHA-1. The last three entries fail in different ways: 48 digits fit no
        // kind, 32 digits contradict their sha256 prefix, and "zz" repeated 16 times has a fitting
        // length but no hex digits.
        const struct
        {
            QString typed;
            QString content;
        } cases[] = {
            {u"0123456789abcdef0123456789abcdef"_s, u"下载完成后按 MD5 校验"_s},
            {QString(u"a1"_s).repeated(20), u"下载完成后按 SHA-1 校验"_s},
            {sha256, u"下载完成后按 SHA-256 校验"_s},
            {QString(u"b2"_s).repeated(64), u"下载完成后按 SHA-512 校验"_s},
            {u"SHA1:"_s + QString(u"a1"_s).repeated(20), u"下载完成后按 SHA-1 校验"_s},
            {QString(u"a1"_s).repeated(24), u"无效：需 32/40/64/128 位十六进制"_s},
            {u"sha256:"_s + QString(u"a1"_s).repeated(16), u"无效：需 32/40/64/128 位十六进制"_s},
            {QString(u"zz"_s).repeated(16), u"无效：需 32/40/64/128 位十六进制"_s},
        };
        for (const auto &[typed, content] : cases) {
            dialog.checksumLineEdit->setText(typed);
            QCOMPARE(dialog.checksumCard->content(), content);
            // The expected error state is taken from the start of the expected text, so a new case
            // needs no extra flag but must keep this wording when it is an error.
            const bool error = content.startsWith(u"无效"_s);
            QCOMPARE(dialog.hasChecksumError(), error);
            QCOMPARE(dialog.checksumCard->contentLabel()->colorToken(),
                     error ? FluentColor::SystemFillColorCritical : FluentColor::TextFillColorSecondary);
        }
        // A wrong digest is not requested: the dialog stays, the field has the focus.
        dialog.onYesButtonClicked();
        // The field still holds the "zz" text of the last case, so this confirmation is refused.
        QVERIFY(requests.isEmpty());
        QCOMPARE(dialog.result(), 0);

        // For one link only.
        dialog.checksumLineEdit->setText(sha256);
        // The digest alone is valid; the error comes from the second link, since one digest cannot
        // belong to two files. The card is judged again by the pass, although the field itself was
        // not touched.
        dialog.linkTextEdit->setPlainText(link(u"/a.bin"_s) + u'\n' + link(u"/b.bin"_s));
        dialog.processTextChange();
        QVERIFY(dialog.hasChecksumError());
        QCOMPARE(dialog.checksumCard->content(), u"只能用于单个链接"_s);
        dialog.onYesButtonClicked();
        QVERIFY(requests.isEmpty());
        // Nor against the digest pasted with the link.
        dialog.linkTextEdit->setPlainText(link(u"/a.bin"_s) + u" md5:0123456789abcdef0123456789abcdef"_s);
        dialog.processTextChange();
        // The field still holds the SHA-256 digest while the link brings its own MD5, so neither
        // one silently wins.
        QCOMPARE(dialog.checksumCard->content(), u"与链接后的校验值不同"_s);
        QVERIFY(dialog.hasChecksumError());
        // Cleared, the hint is back.
        dialog.checksumLineEdit->clear();
        // With the field empty the pasted digest counts again. The plain hint returns only after
        // the link has lost its digest too.
        QCOMPARE(dialog.checksumCard->content(), u"已识别粘贴的 MD5 值"_s);
        dialog.linkTextEdit->setPlainText(link(u"/a.bin"_s));
        dialog.processTextChange();
        QCOMPARE(dialog.checksumCard->content(), hint);

        // Blanks around the digest are ignored, as they easily come along when copying.
        dialog.checksumLineEdit->setText(u"  "_s + sha256 + u" "_s);
        dialog.onYesButtonClicked();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.at(0).at(0).toString(), link(u"/a.bin"_s));
        // Argument 6 joins the kind and the digest as "sha-256=" plus lower-case hex digits,
        // whatever case was typed.
        QCOMPARE(requests.at(0).at(6).toString(), u"sha-256="_s + sha256.toLower());
    }

    // Digests pasted with the links: after a link, and on a line that names a link's file.
    void pastedChecksums()
    {
        // "c3" repeated 32 times gives the 64 digits of a SHA-256 value.
        const QString sha256 = QString(u"c3"_s).repeated(32);
        const QString md5 = u"0123456789ABCDEF0123456789ABCDEF"_s;
        // Warnings left by earlier tests go first.
        for (InfoBar *bar : window.findChildren<InfoBar *>())
            delete bar;
        AddTaskOptionDialog dialog(&window);
        QSignalSpy requests(&signalBus, &SignalBus::addTaskSignal);
        // Four lines, three links. The MD5 line names b.bin and is attached to that link, so it
        // neither gets a row nor raises a warning.
        dialog.linkTextEdit->setPlainText(link(u"/a.bin"_s) + u" SHA256:"_s + sha256 + u'\n' + link(u"/b.bin"_s)
                                          + u"\nMD5 (b.bin) = "_s + md5 + u'\n' + link(u"/c.bin"_s));
        dialog.processTextChange();
        QCOMPARE(dialog.taskTableWidget->rowCount(), 3);
        QCOMPARE(warningTexts(&window), QStringList());
        QCOMPARE(dialog.checksumCard->content(), u"已识别 2 个链接的校验值"_s);
        QVERIFY(!dialog.hasChecksumError());
        // Confirmed without waiting for the probes: the digests come from the text and do not
        // depend on any answer of the server.
        dialog.onYesButtonClicked();
        QCOMPARE(requests.size(), 3);
        const QStringList links{link(u"/a.bin"_s), link(u"/b.bin"_s), link(u"/c.bin"_s)};
        // In link order: one pasted on the link's line, one given by file name and lowered in
        // case, and an empty string for the link that has none.
        const QStringList checksums{u"sha-256="_s + sha256, u"md5="_s + md5.toLower(), QString()};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(requests.at(i).at(0).toString(), links.at(i));
            QCOMPARE(requests.at(i).at(6).toString(), checksums.at(i));
        }

        // What cannot be used is warned about by its line.
        AddTaskOptionDialog second(&window);
        // Each line stands for one case: 1 has a digest of only three digits, 2 names a file that
        // no link leads to, 3 is in order, and 4 gives b.bin a second, different digest.
        second.linkTextEdit->setPlainText(link(u"/a.bin"_s) + u" sha256:abc"_s + u"\nSHA256 (other.bin) = "_s + sha256
                                          + u'\n' + link(u"/b.bin"_s) + u" md5:"_s + md5 + u"\nSHA256 (b.bin) = "_s
                                          + sha256);
        second.processTextChange();
        // Two lines hold links but only one row is made, because the link with the unusable digest
        // gets none.
        QCOMPARE(second.taskTableWidget->rowCount(), 1);
        QCOMPARE(warningTexts(&window), (QStringList{u"第1行的校验值无效!"_s, u"第2行的校验值没有对应的链接!"_s,
                                                     u"第4行的校验值与该链接已有的校验值不同!"_s}));
        for (InfoBar *bar : window.findChildren<InfoBar *>())
            delete bar;
    }

    // A line changed after its pass (no new pass yet) is requested without the old row's name.
    void changedLineGoesWithoutName()
    {
        AddTaskOptionDialog dialog(&window);
        QSignalSpy requests(&signalBus, &SignalBus::addTaskSignal);
        dialog.linkTextEdit->setPlainText(link(u"/a.bin"_s));
        dialog.processTextChange();
        QTRY_COMPARE_WITH_TIMEOUT(cell(dialog, 0, 0), u"a.bin"_s, 10000);
        // This only arms the timer again. Confirming follows before the event loop can run a pass,
        // so the table still shows a.bin for a line that now reads b.bin.
        dialog.linkTextEdit->setPlainText(link(u"/b.bin"_s));
        dialog.onYesButtonClicked();
        QCOMPARE(requests.size(), 1);
        // The link is taken from the editor as it is at that moment. The name stays empty because
        // the row belongs to other text, and a.bin would otherwise be saved as the name of b.bin.
        QCOMPARE(requests.at(0).at(0).toString(), link(u"/b.bin"_s));
        QCOMPARE(requests.at(0).at(3).toString(), QString());
    }

    // Light and dark pictures of the dialog with probed rows over the main window.
    void screenshots()
    {
        QTemporaryDir appFolder;
        // The setting outlives this folder, which is deleted when the function returns. Each test
        // that builds a MainWindow therefore sets a path of its own first.
        cfg.appPath = appFolder.path();
        const QString shots = QStringLiteral(ORBALIN_BINARY_DIR) + u"/shots/shell"_s;
        QVERIFY(QDir().mkpath(shots));
        for (const Theme theme : {Theme::Light, Theme::Dark}) {
            // Set before the windows are built, so that each round creates them under its own
            // theme.
            setTheme(theme);
            MainWindow mainWindow;
            AddTaskOptionDialog dialog(&mainWindow);
            QSignalSpy rows(&dialog, &AddTaskOptionDialog::addTableRowSignal);
            dialog.linkTextEdit->setPlainText(link(u"/a.bin"_s) + u'\n' + link(u"/b.bin"_s) + u'\n'
                                              + link(u"/c.bin"_s));
            dialog.processTextChange();
            QTRY_COMPARE_WITH_TIMEOUT(rows.size(), 3, 10000);
            // A long name with both Chinese and Latin text shows how the table copes with more
            // than the column can hold.
            dialog.taskTableWidget->item(0, 0)->setText(u"一个很长很长的文件名_because-names-from-servers-run-long-"
                                                        u"2024-release-candidate-final-v2.tar.gz"_s);
            dialog.show();
            QTest::qWait(300);
            const QString mode = theme == Theme::Dark ? u"dark"_s : u"light"_s;
            QVERIFY(mainWindow.grab().save(shots + u"/add-task-dialog-"_s + mode + u".png"_s));
            // The keyboard inside: the ring on the folder button, reached by Tab.
            mainWindow.activateWindow();
            // Without an active window QApplication::focusWidget() is null, and the key clicks
            // below would have no target.
            QVERIFY(QTest::qWaitForWindowActive(&mainWindow));
            dialog.linkTextEdit->setFocus(Qt::OtherFocusReason);
            // At most 30 Tabs, so that a button that cannot be reached fails the comparison below
            // instead of looping for ever.
            for (int i = 0; i < 30 && QApplication::focusWidget() != dialog.downloadFolderCard->button(); ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), dialog.downloadFolderCard->button());
            QTest::qWait(100);
            QVERIFY(mainWindow.grab().save(shots + u"/add-task-dialog-focus-"_s + mode + u".png"_s));
            // Closed before the next box opens, so that it is not part of the following pictures.
            dialog.reject();

            MessageBox box(u"错误"_s, u"无法创建文件夹“/data/下载”：没有权限"_s, &mainWindow);
            box.show();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTest::qWait(100);
            QVERIFY(mainWindow.grab().save(shots + u"/message-box-focus-"_s + mode + u".png"_s));
            box.reject();

            // One link with a digest typed, and with one that cannot be used.
            AddTaskOptionDialog single(&mainWindow);
            QSignalSpy singleRows(&single, &AddTaskOptionDialog::addTableRowSignal);
            single.linkTextEdit->setPlainText(link(u"/a.bin"_s));
            single.processTextChange();
            QTRY_COMPARE_WITH_TIMEOUT(singleRows.size(), 1, 10000);
            single.show();
            // The first text has 64 hex digits and is accepted as SHA-256. The second has 34
            // characters and ends in "zz", so the card shows its error state.
            for (const auto &[typed, name] :
                 {std::pair{u"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"_s, u"checksum"_s},
                  std::pair{u"9f86d081884c7d659a2feaa0c55ad015zz"_s, u"checksum-error"_s}}) {
                single.checksumLineEdit->setText(typed);
                QTest::qWait(200);
                // The window leaves the panel less than its height: the field scrolled into view.
                single.contentScrollArea->ensureWidgetVisible(single.checksumCard);
                QTest::qWait(50);
                QVERIFY(mainWindow.grab().save(shots + u"/add-task-dialog-"_s + name + u'-' + mode + u".png"_s));
            }
            single.reject();
        }
        // The theme is global; the tests that follow start from the light one again.
        setTheme(Theme::Light);
    }

    // A folder that cannot be created is reported in Chinese, naming it; nothing is requested
    // and the dialog stays open with the links, for another folder.
    void folderThatCannotBeCreated()
    {
        // An ordinary file in the middle of the path makes creation fail whatever rights the user
        // has, which a test based on permissions could not promise.
        const QString blocker = folder.filePath(u"a-file"_s);
        QVERIFY(writeFile(blocker, {}));
        const QString target = blocker + u"/sub"_s;
        AddTaskOptionDialog dialog(&window);
        QSignalSpy requests(&signalBus, &SignalBus::addTaskSignal);
        // No pass is run here: confirming reads the links from the editor by itself.
        dialog.linkTextEdit->setPlainText(link(u"/b.bin"_s));
        dialog.downloadFolderCard->setContent(target);
        QString shown;
        // Confirming blocks while the message box is open. The timer is queued beforehand and
        // fires inside the box's own event loop, where it reads the texts and clicks the button so
        // that the call can return. If there is no box, the text stays empty and the comparison
        // below fails.
        QTimer::singleShot(0, &window, [&] {
            MessageBox *box = window.findChild<MessageBox *>();
            if (!box)
                return;
            shown = box->titleLabel()->text() + u'|' + box->contentLabel()->text();
            box->yesButton()->click();
        });
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.onYesButtonClicked();
        QCOMPARE(shown, u"错误|无法创建文件夹“%1”：路径中有一项不是文件夹"_s.arg(QDir::toNativeSeparators(target)));
        QCOMPARE(requests.size(), 0);
        // No finished signal means the dialog was neither accepted nor rejected, so the user can
        // go on with the same links.
        QCOMPARE(finished.size(), 0);
        QCOMPARE(dialog.linkTextEdit->toPlainText(), link(u"/b.bin"_s));

        // Another folder: now the link goes.
        dialog.downloadFolderCard->setContent(folder.path());
        dialog.onYesButtonClicked();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    // A folder the user may not write into: said so, nothing requested, the dialog stays.
    void folderWithoutWritePermission()
    {
        QTemporaryDir locked;
        // Reading and entering stay allowed, so the folder exists and can be opened; only writing
        // is refused.
        QVERIFY(QFile::setPermissions(locked.path(), QFile::ReadOwner | QFile::ExeOwner));
        // Declared after the folder and so run before the folder is removed, on every way out,
        // including the return of a skipped or failed check.
        const auto unlock = qScopeGuard(
            [&] { QFile::setPermissions(locked.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
        if (QFileInfo(locked.path()).isWritable())
            QSKIP("the folder stays writable for this user (root)");
        AddTaskOptionDialog dialog(&window);
        QSignalSpy requests(&signalBus, &SignalBus::addTaskSignal);
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.linkTextEdit->setPlainText(link(u"/b.bin"_s));
        dialog.downloadFolderCard->setContent(locked.path());
        QString shown;
        // Queued before confirming for the same reason as in folderThatCannotBeCreated: the click
        // has to come from inside the box's event loop.
        QTimer::singleShot(0, &window, [&] {
            if (MessageBox *box = window.findChild<MessageBox *>()) {
                shown = box->contentLabel()->text();
                box->yesButton()->click();
            }
        });
        dialog.onYesButtonClicked();
        QCOMPARE(shown, u"似乎是没有权限向此目录写入文件"_s);
        QCOMPARE(requests.size(), 0);
        QCOMPARE(finished.size(), 0);
    }

    // Opened from the window, the link field has the keyboard: typing goes there at once.
    void opensWithTheLinkFieldFocused()
    {
        QTemporaryDir appFolder;
        cfg.appPath = appFolder.path();
        MainWindow mainWindow;
        mainWindow.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&mainWindow));
        QString typed;
        bool inLinks = false;
        // showAddTaskBox returns only when the dialog has closed, so the checks run from a timer
        // inside its event loop and leave their results in the variables above.
        QTimer::singleShot(0, &mainWindow, [&] {
            auto *dialog = mainWindow.findChild<AddTaskOptionDialog *>();
            if (!dialog)
                return;
            QWidget *focused = QApplication::focusWidget();
            inLinks = focused == dialog->linkTextEdit;
            // The keys go to whatever widget has the focus, not straight to the editor; only so
            // does the text show where a user's typing would land.
            if (focused)
                QTest::keyClicks(focused, u"https://example.com/a.bin"_s);
            typed = dialog->linkTextEdit->toPlainText();
            // Ends the dialog's event loop; without it showAddTaskBox would not return.
            dialog->reject();
        });
        mainWindow.showAddTaskBox();
        QVERIFY(inLinks);
        QCOMPARE(typed, u"https://example.com/a.bin"_s);
    }

    // A size the server does not tell is unknown, not 0.00 B; a link whose probe fails says
    // why in its row and is still requested, without a name, so that its task probes again.
    void unknownSizeAndFailedProbe()
    {
        AddTaskOptionDialog dialog(&window);
        dialog.linkTextEdit->setPlainText(link(u"/nolength.bin"_s) + u'\n' + link(u"/missing.bin"_s));
        dialog.processTextChange();
        QTRY_COMPARE_WITH_TIMEOUT(cell(dialog, 0, 0), u"nolength.bin"_s, 10000);
        QCOMPARE(cell(dialog, 0, 1), u"未知"_s);
        QTRY_VERIFY_WITH_TIMEOUT(cell(dialog, 1, 0).startsWith(u"无法获取文件信息："_s), 10000);
        // The text must be longer than its fixed beginning, so a reason really follows it.
        QVERIFY2(cell(dialog, 1, 0).size() > u"无法获取文件信息："_s.size(), qPrintable(cell(dialog, 1, 0)));
        // The failure text stands in the name column. Being read-only it cannot be edited into a
        // name, and the request below must not carry it as one.
        QVERIFY(!(dialog.taskTableWidget->item(1, 0)->flags() & Qt::ItemIsEditable));
        QSignalSpy requests(&signalBus, &SignalBus::addTaskSignal);
        dialog.onYesButtonClicked();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.at(0).at(3).toString(), u"nolength.bin"_s);
        QCOMPARE(requests.at(1).at(0).toString(), link(u"/missing.bin"_s));
        QCOMPARE(requests.at(1).at(3).toString(), QString());
    }

    // The open dialog holds the keyboard: after a click on its slider, twenty Tabs and
    // twenty Shift+Tabs stay inside, the link editor passes Tab on instead of taking a tab
    // character, focus moved behind the mask comes back, and Escape closes the dialog.
    void keyboardStaysInTheDialog()
    {
        QTemporaryDir appFolder;
        cfg.appPath = appFolder.path();
        MainWindow mainWindow;
        mainWindow.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&mainWindow));
        // Remembered because the focus has to return to this button once the dialog has closed.
        QWidget *before = mainWindow.taskInterface->allPauseButton;
        before->setFocus(Qt::OtherFocusReason);
        // Problems are collected instead of using QVERIFY in the timer: a failed check there would
        // leave only the lambda, and the dialog would stay open and block the test.
        QStringList problems;
        bool ran = false;
        QTimer::singleShot(0, &mainWindow, [&] {
            auto *dialog = mainWindow.findChild<AddTaskOptionDialog *>();
            if (!dialog || !dialog->isVisible()) {
                problems << u"no open dialog"_s;
                return;
            }
            ran = true;
            // Notes the step and the class of the widget that has the focus, or "nothing", so that
            // one run reports every step that went astray.
            const auto inside = [&](const QString &step) {
                QWidget *focus = QApplication::focusWidget();
                if (!dialog->isAncestorOf(focus))
                    problems << step + u": focus on "_s
                                    + QLatin1StringView(focus ? focus->metaObject()->className() : "nothing");
            };
            QTest::mouseClick(dialog->blockNumCard->findChild<QSlider *>(), Qt::LeftButton);
            inside(u"slider clicked"_s);
            // Staying inside is not enough, since a focus stuck on one widget would pass as well.
            // The set shows that Tab really travels and reaches the editor and the cancel button.
            QSet<QWidget *> visited;
            for (int i = 0; i < 20; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                inside(u"Tab %1"_s.arg(i + 1));
                visited << QApplication::focusWidget();
            }
            for (int i = 0; i < 20; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
                inside(u"Shift+Tab %1"_s.arg(i + 1));
            }
            if (!visited.contains(dialog->linkTextEdit) || !visited.contains(dialog->noButton))
                problems << u"Tab missed the editor or a button"_s;

            dialog->linkTextEdit->setFocus(Qt::TabFocusReason);
            QTest::keyClick(dialog->linkTextEdit, Qt::Key_Tab);
            // The editor was empty, so any text now would be a tab character it took; the focus
            // must also have moved on.
            if (!dialog->linkTextEdit->toPlainText().isEmpty() || QApplication::focusWidget() == dialog->linkTextEdit)
                problems << u"Tab stayed in the link editor"_s;

            // Sets the focus from code, which a Tab order confined to the dialog alone would not
            // prevent.
            mainWindow.taskInterface->allStartButton->setFocus(Qt::OtherFocusReason);
            inside(u"focus set behind the mask"_s);

            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            if (dialog->isVisible()) {
                problems << u"Escape left it open"_s;
                // Closes the dialog after the failure is noted, so that showAddTaskBox returns and
                // the problem is reported.
                dialog->reject();
            }
        });
        mainWindow.showAddTaskBox();
        QVERIFY(ran);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u"; "_s)));
        QCOMPARE(QApplication::focusWidget(), before);
    }

    // The pass has run and the link is valid, so a request would be possible; only the cancel
    // button keeps it from being sent.
    void cancelRequestsNothing()
    {
        AddTaskOptionDialog dialog(&window);
        QSignalSpy requests(&signalBus, &SignalBus::addTaskSignal);
        dialog.linkTextEdit->setPlainText(link(u"/a.bin"_s));
        dialog.processTextChange();
        dialog.noButton->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(requests.size(), 0);
        QTest::qWait(0);
    }
};

// Creates a QApplication, which the widgets need before the test object with its QWidget member is
// built.
QTEST_MAIN(TestAddTaskDialog)
#include "test_add_task_dialog.moc"
