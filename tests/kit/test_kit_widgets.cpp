/*
 * Drives configuration cards, text inputs, layouts, a scroll area and menus with synthetic keys,
 * clicks and wheel events, then checks what the widget shows, what it signals and what reaches the
 * JSON file. Qt Test runs init() before each test function and data row, so a test starts in the
 * light theme with no config file at m_path. The card tests share one path: load a TestConfig,
 * bind a card to one of its items, change the control, then read the file back through readFile().
 * Animated or posted results are polled with the QTRY macros; direct comparisons demand that the
 * effect is there when the call returns.
 */
#include "kit/config/bool_validator.h"
#include "kit/config/config_store.h"
#include "kit/config/options_config_item.h"
#include "kit/config/range_config_item.h"
#include "kit/fluent_colors.h"
#include "kit/style/fluent_painting.h"
#include "kit/style_sheet_manager.h"
#include "kit/theme.h"
#include "kit/widgets/body_label.h"
#include "kit/widgets/card_widget.h"
#include "kit/widgets/combo_box.h"
#include "kit/widgets/combo_box_setting_card.h"
#include "kit/widgets/expand_group_setting_card.h"
#include "kit/widgets/expand_layout.h"
#include "kit/widgets/line_edit.h"
#include "kit/widgets/progress_bar.h"
#include "kit/widgets/push_button.h"
#include "kit/widgets/range_setting_card.h"
#include "kit/widgets/scroll_area.h"
#include "kit/widgets/setting_card.h"
#include "kit/widgets/setting_card_group.h"
#include "kit/widgets/slider.h"
#include "kit/widgets/switch_button.h"
#include "kit/widgets/switch_setting_card.h"
#include "kit/widgets/table_widget.h"
#include "kit/widgets/text_edit.h"
#include "kit/widgets/text_edit_menu.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace {

// One item for each kind of card under test: a range, a boolean and an option list. The tests
// declare the config before the card, so the card is destroyed first.
class TestConfig : public ConfigStore
{
public:
    TestConfig()
    {
        // The items are registered in the constructor body because the members exist only by then;
        // the ConfigStore base is built before them.
        addItem(blocks);
        addItem(feature);
        addItem(zoom);
    }

    // Default 32 in the range 1 to 256. Group and key are the two nesting levels of the JSON, so
    // the tests look for Download, then MaxBlockNum.
    RangeConfigItem blocks{u"Download"_s, u"MaxBlockNum"_s, 32, 1, 256};
    ConfigItem feature{u"Browser"_s, u"Enabled"_s, true, std::make_shared<BoolValidator>()};
    // The options mix numbers with a string, so the type in the JSON depends on the choice: index
    // 2 is stored as the number 1.5, index 3 as the string "Auto".
    OptionsConfigItem zoom{u"Personal"_s, u"DpiScale"_s, 1.0, {1.0, 1.25, 1.5, u"Auto"_s}};
};

// Parses the file afresh, so a test sees what is on disk and not what the store holds in memory. A
// file that cannot be opened or parsed gives an empty object; the lookups then yield 0, an empty
// string or an undefined value, and the comparison fails without a crash.
QJsonObject readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

class TestKitWidgets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Needed because themeSwitchRestylesLiveWidgets() ends in the dark theme, and a failed
        // check leaves a test before it can restore anything.
        setTheme(Theme::Light);
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(u"config.json"_s);
        // The directory outlives the single test, so a file left by the previous one would replace
        // the defaults that the tests start from. The result is ignored: on the first run there is
        // nothing to remove.
        QFile::remove(m_path);
    }

    void boundSliderCardWritesItsItem()
    {
        TestConfig config;
        config.load(m_path);
        RangeSettingCard card(config, config.blocks, FluentIcon::Cloud, u"下载线程数"_s, u"越多越快"_s);
        QCOMPARE(card.slider()->value(), 32);
        // Attached after the card has taken its initial 32, so the count covers later changes
        // only.
        QSignalSpy reported(&card, &RangeSettingCard::valueChanged);
        // The card reports only after the item is stored.
        connect(&card, &RangeSettingCard::valueChanged, this,
                [&](int value) { QCOMPARE(config.blocks.value().toInt(), value); });

        card.show();
        card.slider()->setFocus();
        // One key step takes 32 to 33. Nothing waits afterwards, so both the signal and the file
        // write must be finished when keyClick() returns.
        QTest::keyClick(card.slider(), Qt::Key_Right);
        QCOMPARE(reported.count(), 1);
        QCOMPARE(readFile(m_path).value(u"Download"_s).toObject().value(u"MaxBlockNum"_s).toInt(), 33);

        // The upper bound of the range, set from code this time: it has to be stored just like a
        // key press. This is the second report.
        card.slider()->setValue(256);
        QCOMPARE(readFile(m_path).value(u"Download"_s).toObject().value(u"MaxBlockNum"_s).toInt(), 256);

        // Another writer of the same item moves the slider without writing back a second time.
        config.set(config.blocks, 8);
        QCOMPARE(card.slider()->value(), 8);
        // Still two, one for the key and one for 256: the slider followed the outside write to 8
        // without a report of its own.
        QCOMPARE(reported.count(), 2);
    }

    void boundSwitchCardWritesItsItem()
    {
        TestConfig config;
        config.load(m_path);
        SwitchSettingCard card(config, config.feature, FluentIcon::Connect, u"启用浏览器扩展"_s);
        // No file exists yet, so the switch shows the item's default, which is true.
        QVERIFY(card.isChecked());
        QSignalSpy reported(&card, &SwitchSettingCard::checkedChanged);
        card.show();

        QTest::mouseClick(card.switchButton(), Qt::LeftButton);
        QCOMPARE(reported.count(), 1);
        QCOMPARE(reported.at(0).at(0).toBool(), false);
        // Compared as a QJsonValue and not through toBool(): a missing key reads as undefined and
        // fails here, while toBool() would turn it into false and pass.
        QCOMPARE(readFile(m_path).value(u"Browser"_s).toObject().value(u"Enabled"_s), QJsonValue(false));

        // The space key must take the same path as the mouse and store the opposite value again.
        card.switchButton()->setFocus();
        QTest::keyClick(card.switchButton(), Qt::Key_Space);
        QCOMPARE(readFile(m_path).value(u"Browser"_s).toObject().value(u"Enabled"_s), QJsonValue(true));
    }

    void comboCardStoresOptionBeforeListReports()
    {
        TestConfig config;
        config.load(m_path);
        // The labels run parallel to the item's options, so their order and number must match:
        // "150%" stands at index 2 like 1.5, and the last label stands for "Auto".
        ComboBoxSettingCard card(config, config.zoom, FluentIcon::Zoom, u"界面缩放"_s, {},
                                 {u"100%"_s, u"125%"_s, u"150%"_s, u"跟随系统设置"_s});
        QCOMPARE(card.comboBox()->currentIndex(), 0);
        QVariant seen;
        // An outside listener that reads the config at the moment the list reports. Finding 1.5 in
        // seen proves that the option was stored before this slot ran; a card that stored later
        // would leave the old 1.0 here.
        connect(card.comboBox(), &QComboBox::currentIndexChanged, this, [&] { seen = config.zoom.value(); });
        card.comboBox()->setCurrentIndex(2);
        QCOMPARE(seen, QVariant(1.5));
        QCOMPARE(readFile(m_path).value(u"Personal"_s).toObject().value(u"DpiScale"_s).toDouble(), 1.5);
        // Overwrites the number under the same key with a string, so the read below uses
        // toString().
        card.comboBox()->setCurrentIndex(3);
        QCOMPARE(readFile(m_path).value(u"Personal"_s).toObject().value(u"DpiScale"_s).toString(), u"Auto"_s);
    }

    void themeSwitchRestylesLiveWidgets()
    {
        BodyLabel label(u"开始下载"_s);
        LineEdit edit;
        TableWidget table(1, 1);
        label.show();
        // The CSS text of the primary text colour in either theme serves as a marker: finding it
        // in a style sheet shows which theme the sheet was built for.
        const QString light = FluentColors::css(FluentColors::color(FluentColor::TextFillColorPrimary, false));
        const QString dark = FluentColors::css(FluentColors::color(FluentColor::TextFillColorPrimary, true));
        // The casts give the braced list one element type; without them the two pointer types
        // could not be deduced to a common one.
        for (QWidget *w : {static_cast<QWidget *>(&edit), static_cast<QWidget *>(&table)})
            QVERIFY2(w->styleSheet().contains(light), w->metaObject()->className());
        QCOMPARE(label.palette().color(QPalette::WindowText),
                 FluentColors::color(FluentColor::TextFillColorPrimary, false));
        // No event loop runs between this call and the checks, so live widgets have to be restyled
        // before setTheme() returns.
        setTheme(Theme::Dark);
        for (QWidget *w : {static_cast<QWidget *>(&edit), static_cast<QWidget *>(&table)}) {
            QVERIFY2(w->styleSheet().contains(dark), w->metaObject()->className());
            // The old colour must be gone altogether, which catches a sheet that had the dark
            // rules appended to the light ones.
            QVERIFY2(!w->styleSheet().contains(light), w->metaObject()->className());
        }
        // Labels colour themselves through their palette: a long list of them stays fast.
        QCOMPARE(label.palette().color(QPalette::WindowText),
                 FluentColors::color(FluentColor::TextFillColorPrimary, true));
        // The disabled group has its own colour role and must be set too, or a disabled label
        // would keep a colour of the old theme.
        QCOMPARE(label.palette().color(QPalette::Disabled, QPalette::WindowText),
                 FluentColors::color(FluentColor::TextFillColorDisabled, true));
        QVERIFY(label.styleSheet().isEmpty());
        QCOMPARE(edit.palette().color(QPalette::PlaceholderText),
                 FluentColors::color(FluentColor::TextFillColorSecondary, true));
    }

    // The rows vary the release point and the click switch; the press itself stays at (20, 20),
    // inside the card.
    void cardEmitsClickedOnlyForReleaseInside_data()
    {
        QTest::addColumn<QPoint>("releaseAt");
        QTest::addColumn<bool>("clickEnabled");
        QTest::addColumn<int>("clicks");
        QTest::newRow("inside") << QPoint(50, 20) << true << 1;
        // x = 500 lies far beyond the card's width of 200. A press inside followed by this release
        // is a drag away and counts as no click.
        QTest::newRow("dragged out") << QPoint(500, 20) << true << 0;
        QTest::newRow("click disabled") << QPoint(50, 20) << false << 0;
    }

    void cardEmitsClickedOnlyForReleaseInside()
    {
        QFETCH(QPoint, releaseAt);
        QFETCH(bool, clickEnabled);
        QFETCH(int, clicks);
        CardWidget card;
        card.resize(200, 60);
        card.setClickEnabled(clickEnabled);
        card.show();
        QSignalSpy clicked(&card, &CardWidget::clicked);
        QTest::mousePress(&card, Qt::LeftButton, {}, QPoint(20, 20));
        // The release is sent to the card even when the point is outside, which is what Qt's mouse
        // grab does after a press.
        QTest::mouseRelease(&card, Qt::LeftButton, {}, releaseAt);
        QCOMPARE(clicked.count(), clicks);
    }

    // A ring only where the keyboard moved the focus: a clicked button that hides hands its
    // focus on with the Tab reason, yet the user is at the mouse.
    void focusRingOnlyForTheKeyboard()
    {
        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        auto *first = new PushButton(u"A"_s);
        auto *second = new PushButton(u"B"_s);
        auto *third = new PushButton(u"C"_s);
        for (PushButton *button : {first, second, third})
            layout->addWidget(button);
        // Hiding the button that has the focus makes Qt pass the focus along the tab chain, here
        // to second.
        connect(first, &QAbstractButton::clicked, first, &QWidget::hide);
        window.show();
        window.activateWindow();
        // QApplication::focusWidget() needs an active window, so the focus checks below mean
        // nothing before this.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::mouseClick(first, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), second);
        // The focus did arrive, as the line above shows, but through the mouse, so no ring may be
        // drawn.
        QVERIFY(!hasKeyboardFocus(second));
        // The same kind of focus change, this time caused by a real Tab key, has to count as
        // keyboard focus.
        QTest::keyClick(second, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), third);
        QVERIFY(hasKeyboardFocus(third));
    }

    void cardClicksFromKeyboard()
    {
        CardWidget card;
        card.show();
        QSignalSpy clicked(&card, &CardWidget::clicked);
        card.setFocus(Qt::TabFocusReason);
        QTest::keyClick(&card, Qt::Key_Return);
        QTest::keyClick(&card, Qt::Key_Space);
        // Return and Space give one click apiece.
        QCOMPARE(clicked.count(), 2);
        card.setClickEnabled(false);
        // A card that cannot be clicked also leaves the tab chain, so the keyboard does not stop
        // on it.
        QCOMPARE(card.focusPolicy(), Qt::NoFocus);
    }

    void expandLayoutGrowsItsWidget()
    {
        QWidget view;
        // Deliberately too low for the content: the layout has to enlarge its own widget, not just
        // place the children. The width of 300 stays.
        view.resize(300, 10);
        auto *layout = new ExpandLayout(&view);
        layout->setContentsMargins(10, 20, 10, 30);
        layout->setSpacing(5);
        QList<QWidget *> items;
        for (int h : {40, 60, 80}) {
            auto *w = new QWidget;
            w->setFixedHeight(h);
            layout->addWidget(w);
            items << w;
        }
        view.show();
        // Top margin, three heights with two gaps, bottom margin: 240. Polled because layout
        // requests travel as posted events.
        QTRY_COMPARE(view.height(), 20 + 40 + 5 + 60 + 5 + 80 + 30);
        // The second item starts below the margin, the first item and one gap, at y = 65, and is
        // 300 - 10 - 10 = 280 wide.
        QCOMPARE(items.at(1)->geometry(), QRect(10, 20 + 40 + 5, 280, 60));

        // A hidden item gives up its gap as well as its height: 240 - 60 - 5 = 175. Leaving a
        // double gap would give 180.
        items.at(1)->hide();
        QTRY_COMPARE(view.height(), 20 + 40 + 5 + 80 + 30);
        // A height changed from outside the layout must also reach the view: 175 + 20 = 195.
        items.at(2)->setFixedHeight(100);
        QTRY_COMPARE(view.height(), 20 + 40 + 5 + 100 + 30);
    }

    void scrollPageGrowsWithExpandedCard()
    {
        ScrollArea page;
        page.resize(800, 300);
        // The view has to follow the viewport's width, while its height comes from the
        // ExpandLayout and may exceed the viewport.
        page.setWidgetResizable(true);
        page.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *view = new QWidget;
        auto *layout = new ExpandLayout(view);
        layout->setContentsMargins(36, 30, 36, 30);
        layout->setSpacing(20);
        auto *group = new SettingCardGroup(u"下载相关设置"_s, view);
        auto *expand = new ExpandGroupSettingCard(FluentIcon::Globe, u"代理"_s, u"设置下载时希望使用的代理"_s);
        auto *row = new QWidget;
        row->setFixedHeight(100);
        expand->addGroupWidget(row);
        group->addSettingCard(new SettingCard(FluentIcon::Cloud, u"下载线程数"_s, u"越多越快"_s));
        group->addSettingCard(expand);
        layout->addWidget(group);
        for (int i = 0; i < 3; ++i)
            layout->addWidget(new SettingCardGroup(u"关于"_s, view));
        page.setWidget(view);
        page.show();
        // The content must be higher than the page, or the scroll bar would have no range to test.
        QTRY_VERIFY(view->height() > 300);
        QCOMPARE(view->width(), page.viewport()->width());
        const int before = view->height();
        // The range of the bar is the content height less the visible height. It is polled because
        // it can lag behind the view's new height.
        QTRY_COMPARE(page.verticalScrollBar()->maximum(), before - page.viewport()->height());

        expand->setExpand(true);
        // The card is visible and grows by animation. One row of 100 adds 101, the row and one
        // further pixel; the growth has to pass from the card through the group to the view.
        QTRY_COMPARE(view->height(), before + 1 + 100);
        QTRY_COMPARE(page.verticalScrollBar()->maximum(), before + 101 - page.viewport()->height());
        // The group must have grown inside the view, so that the groups below it are pushed down
        // and its own end is not cut off.
        QVERIFY(group->geometry().bottom() < view->height());
    }

    void wheelScrollsSmoothlyToItsTarget()
    {
        ScrollArea area;
        area.resize(300, 200);
        auto *content = new QWidget;
        content->setFixedSize(280, 2000);
        area.setWidget(content);
        area.show();
        QScrollBar *bar = area.verticalScrollBar();
        // The distance expected for one wheel notch, an angle delta of 120: six single steps of
        // the bar.
        const int step = bar->singleStep() * 3 * 2;
        // Builds the event an ordinary mouse wheel gives: no pixel delta, just an angle, and no
        // scroll phase. It goes to the viewport, where a scroll area receives its wheel input.
        auto wheel = [&](int delta) {
            QWheelEvent event(QPointF(50, 50), area.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, delta),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(area.viewport(), &event);
        };
        wheel(-120);
        QCOMPARE(bar->value(), 0); // eases there, does not jump
        wheel(-120);               // a second step adds to the pending target
        // Both notches must arrive in full. If the second started from the bar's current value
        // instead of the pending target, the first would be partly lost.
        QTRY_COMPARE(bar->value(), 2 * step);
        // A hundred notches upward aim far above the top; the bar has to come to rest at 0 all the
        // same.
        wheel(120 * 100);
        QTRY_COMPARE(bar->value(), 0);
    }

    void expandCardTogglesFromHeader()
    {
        ExpandGroupSettingCard card(FluentIcon::Globe, u"代理"_s, u"设置下载时希望使用的代理"_s);
        auto *row = new QWidget;
        row->setFixedHeight(48);
        card.addGroupWidget(row);
        card.resize(600, card.height());
        const int collapsed = card.height();
        // Collapsed, the card is just its header, although a row has already been added.
        QCOMPARE(collapsed, card.card()->height());
        QSignalSpy changed(&card, &ExpandGroupSettingCard::expandChanged);

        card.setExpand(true); // hidden: no animation
        // The header, the row of 48 and one further pixel. The hidden card must have this height
        // as soon as setExpand() returns.
        QCOMPARE(card.height(), collapsed + 1 + 48);
        card.setExpand(false);
        QCOMPARE(card.height(), collapsed);

        card.show();
        QTest::mouseClick(card.card(), Qt::LeftButton, {}, QPoint(100, 20));
        // The state flips with the click, while the height follows during the animation and is
        // therefore polled.
        QVERIFY(card.isExpand());
        QTRY_COMPARE(card.height(), collapsed + 1 + 48);
        // One report for the expansion, one for the collapse and one for the click on the header.
        QCOMPARE(changed.count(), 3);
    }

    void buttonsAnswerTheKeyboard_data()
    {
        QTest::addColumn<int>("key");
        // The key travels through the data table as an int and is cast back to Qt::Key in the
        // test.
        QTest::newRow("enter") << int(Qt::Key_Return);
        QTest::newRow("space") << int(Qt::Key_Space);
    }

    void buttonsAnswerTheKeyboard()
    {
        QFETCH(int, key);
        PushButton button(u"开始下载"_s);
        SwitchButton toggle;
        button.show();
        toggle.show();
        QSignalSpy clicked(&button, &QAbstractButton::clicked);
        button.setFocus();
        QTest::keyClick(&button, Qt::Key(key));
        // The button's click is polled, whereas the switch below must have changed by the time its
        // key click returns.
        QTRY_COMPARE(clicked.count(), 1);
        toggle.setFocus();
        QTest::keyClick(&toggle, Qt::Key(key));
        QVERIFY(toggle.isChecked());
    }

    void sliderJumpsToClickedPoint()
    {
        Slider slider(Qt::Horizontal);
        slider.setRange(0, 100);
        slider.resize(218, 24); // 200 px of travel plus the thumb
        slider.show();
        // The thumb is 218 - 200 = 18 px wide, so its centre travels from x = 9 to x = 209. A
        // click at 9 + 150 lies at 150 / 200 of the way, which is 75 in a range of 0 to 100.
        QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(9 + 150, 12));
        QCOMPARE(slider.value(), 75);
    }

    void progressBarRunsFromZeroToHundred()
    {
        ProgressBar bar;
        // The range is checked before anything is set, so these are the defaults that callers who
        // pass a percentage rely on.
        QCOMPARE(bar.minimum(), 0);
        QCOMPARE(bar.maximum(), 100);
        bar.setValue(100);
        QCOMPARE(bar.value(), 100);
        QVERIFY(!bar.isTextVisible());
    }

    // The context menu of every text box, the kit's and Qt's own (a table's cell editor),
    // is the kit's Fluent menu in Chinese, its entries enabled as the box allows, and it
    // works; pictures of it in both themes.
    void textBoxMenuIsChinese()
    {
        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        auto *line = new LineEdit(u"下载链接 https://example.com/a.bin"_s, &window);
        auto *text = new TextEdit(&window);
        auto *plain = new QLineEdit(u"cell editor"_s, &window);
        for (QWidget *box : {static_cast<QWidget *>(line), static_cast<QWidget *>(text), static_cast<QWidget *>(plain)})
            layout->addWidget(box);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Paste is offered only while the clipboard holds text, so the enabled state expected
        // below depends on this.
        QGuiApplication::clipboard()->setText(u"粘贴的文字"_s);

        // Opens the box's menu, hands it to look, then closes it; what the entries said.
        const auto openMenu = [](QWidget *target, const std::function<void(TextEditMenu *)> &look) {
            QStringList entries;
            bool seen = false;
            // Queued before the event is sent, because the open menu keeps sendEvent() from
            // returning until it is closed. The timer fires in the menu's own event loop and does
            // the looking and closing from there.
            QTimer::singleShot(0, target, [&] {
                // The cast fails for a menu of another class, so Qt's own menu counts as "no menu"
                // too.
                auto *menu = qobject_cast<TextEditMenu *>(QApplication::activePopupWidget());
                if (!menu)
                    return;
                seen = true;
                for (const QAction *action : menu->actions()) {
                    // Keeps the text before the tab, which parts it from the shortcut, and adds
                    // the state: an enabled "复制" with a shortcut becomes "复制+".
                    if (!action->isSeparator())
                        entries << action->text().section(u'\t', 0, 0) + (action->isEnabled() ? u"+"_s : u"-"_s);
                }
                look(menu);
                // Unless look has already closed it, the menu must be closed here, or its event
                // loop would go on and the test would hang.
                if (menu->isVisible())
                    menu->close();
            });
            QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), target->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(target, &event);
            return seen ? entries : QStringList{u"no menu"_s};
        };

        // Cut, copy and delete need a selection. Undo and redo stay off because the text came with
        // the constructor and nothing has been edited yet.
        line->selectAll();
        QCOMPARE(openMenu(line, [](TextEditMenu *) {}),
                 (QStringList{u"撤销-"_s, u"重做-"_s, u"剪切+"_s, u"复制+"_s, u"粘贴+"_s, u"删除+"_s, u"全选+"_s}));
        // An entry does what it says: paste over the selection.
        openMenu(line, [](TextEditMenu *menu) { menu->actions().at(5)->trigger(); });
        // Index 5 is paste: menu->actions() still contains the separators that openMenu() leaves
        // out, and one of them stands before cut. The whole text was selected, so the clipboard
        // text replaces it entirely.
        QCOMPARE(line->text(), u"粘贴的文字"_s);

        // Empty and read-only: nothing to cut, copy, paste or select.
        text->setReadOnly(true);
        // The viewport is the target because it receives the mouse input of a text edit. Paste is
        // off although the clipboard has text, since the box is read-only.
        QCOMPARE(openMenu(text->viewport(), [](TextEditMenu *) {}),
                 (QStringList{u"撤销-"_s, u"重做-"_s, u"剪切-"_s, u"复制-"_s, u"粘贴-"_s, u"删除-"_s, u"全选-"_s}));
        text->setReadOnly(false);
        text->setPlainText(u"第一行\n第二行"_s);
        // With text in the box, select all becomes available; it is the last entry.
        QCOMPARE(openMenu(text->viewport(), [](TextEditMenu *) {}).last(), u"全选+"_s);

        // A plain QLineEdit, which knows nothing of the kit, must get the same menu.
        QCOMPARE(openMenu(plain, [](TextEditMenu *) {}).first(), u"撤销-"_s);

        const QString shots = QStringLiteral(ORBALIN_BINARY_DIR) + u"/shots/kit"_s;
        QVERIFY(QDir().mkpath(shots));
        line->selectAll();
        for (const Theme theme : {Theme::Light, Theme::Dark}) {
            setTheme(theme);
            // Set inside the callback, so it stays false when no menu opens and the check below
            // fails.
            bool saved = false;
            // The picture has to be taken from within look, while the menu is still open.
            openMenu(line, [&](TextEditMenu *menu) {
                saved = menu->grab().save(shots + u"/text-box-menu-"_s + (theme == Theme::Dark ? u"dark"_s : u"light"_s)
                                          + u".png"_s);
            });
            QVERIFY(saved);
        }
        setTheme(Theme::Light);
    }

private:
    // One directory for the whole run, removed together with the test object.
    QTemporaryDir m_dir;
    QString m_path;
};

// Creates a QApplication, which widgets need. The moc file is included below because a Q_OBJECT
// class is declared in a source file.
QTEST_MAIN(TestKitWidgets)
#include "test_kit_widgets.moc"
