/*
 * Builds a page with three examples: a card that imitates a download's row, a column of setting
 * cards, and a group holding one opened and one closed expandable card. The range, combo box and
 * switch cards are each given the page's GalleryConfig and one of its items; the other cards get
 * only fixed texts, icons or a link. Most widgets start without a parent and are adopted by the
 * layout or card they are added to. No signals are connected here.
 */
#include "gallery/card_gallery_page.h"

#include "gallery/gallery_config.h"
#include "kit/widgets/body_label.h"
#include "kit/widgets/caption_label.h"
#include "kit/widgets/card_widget.h"
#include "kit/widgets/combo_box.h"
#include "kit/widgets/combo_box_setting_card.h"
#include "kit/widgets/expand_group_setting_card.h"
#include "kit/widgets/hyperlink_card.h"
#include "kit/widgets/line_edit.h"
#include "kit/widgets/primary_push_setting_card.h"
#include "kit/widgets/primary_tool_button.h"
#include "kit/widgets/progress_bar.h"
#include "kit/widgets/push_setting_card.h"
#include "kit/widgets/radio_button.h"
#include "kit/widgets/range_setting_card.h"
#include "kit/widgets/setting_card_group.h"
#include "kit/widgets/switch_setting_card.h"
#include "kit/widgets/title_label.h"
#include "kit/widgets/tool_button.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A card laid out like a download's row: picture, title, status and buttons.
CardWidget *sampleCard()
{
    auto *card = new CardWidget;
    // This is 28 pixels more than the picture's height, which has to cover the layout's top and
    // bottom margins.
    card->setFixedHeight(119);
    auto *layout = new QHBoxLayout(card);
    // An empty widget keeps the picture's place, so the text column starts where it would beside a
    // real one.
    auto *icon = new QWidget;
    icon->setFixedSize(91, 91);
    layout->addWidget(icon);
    auto *text = new QVBoxLayout;
    text->setSpacing(0);
    auto *title = new TitleLabel(u"Orbalin-3.4.2-x64-setup.exe"_s);
    title->setFixedHeight(38);
    text->addWidget(title);
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    auto *status = new CaptionLabel(u"1.50 MB/s    02:05    12.00 MB/38.21 MB"_s);
    status->setColorToken(FluentColor::TextFillColorSecondary);
    // The stretch gives the status text all the spare width and pushes the three buttons to the
    // far end.
    row->addWidget(status, 1);
    auto *pause = new PrimaryToolButton(FluentIcon::Pause);
    pause->setFixedSize(31, 31);
    auto *folder = new ToolButton(FluentIcon::Folder);
    folder->setFixedSize(31, 31);
    auto *del = new ToolButton(FluentIcon::Delete);
    del->setFixedSize(31, 31);
    row->addWidget(pause);
    row->addWidget(folder);
    row->addWidget(del);
    text->addLayout(row);
    auto *bar = new ProgressBar;
    // Fits the status text, where 12.00 MB of 38.21 MB is about 31 percent. The two are set
    // separately, so change them together.
    bar->setValue(31);
    text->addWidget(bar);
    // Until this call the widgets in text and in its row have no parent; joining the card's layout
    // makes them children of the card.
    layout->addLayout(text, 1);
    return card;
}

} // namespace

// The cards below are built from *m_config, so it has to exist before the first of them; creating
// it in the initializer list ensures that.
CardGalleryPage::CardGalleryPage(QWidget *parent)
    : GalleryPage(u"卡片"_s, u"cardPage"_s, parent),
      m_config(new GalleryConfig(this))
{
    addExample(u"可点击的卡片"_s, sampleCard());

    auto *cards = new QWidget;
    auto *cardsLayout = new QVBoxLayout(cards);
    // The host exists because addExample is given a single widget; without margins it adds no
    // border of its own around the column.
    cardsLayout->setContentsMargins(0, 0, 0, 0);
    cardsLayout->setSpacing(4);
    cardsLayout->addWidget(new RangeSettingCard(*m_config, m_config->blockNum, FluentIcon::Cloud, u"下载线程数"_s,
                                                u"下载线程越多，下载越快，同时也越吃性能"_s));
    cardsLayout->addWidget(
        new ComboBoxSettingCard(*m_config, m_config->zoom, FluentIcon::Zoom, u"界面缩放"_s,
                                u"改变应用程序界面的缩放比例"_s,
                                {u"100%"_s, u"125%"_s, u"150%"_s, u"175%"_s, u"200%"_s, u"跟随系统设置"_s}));
    cardsLayout->addWidget(new SwitchSettingCard(*m_config, m_config->enableFeature, FluentIcon::Connect,
                                                 u"启用浏览器扩展"_s,
                                                 u"接收来自浏览器的下载信息，请安装浏览器扩展后使用"_s));
    cardsLayout->addWidget(
        new PushSettingCard(u"选择文件夹"_s, FluentIcon::Download, u"下载路径"_s, u"/home/user/Downloads"_s));
    cardsLayout->addWidget(new PrimaryPushSettingCard(u"提供反馈"_s, FluentIcon::Feedback, u"提供反馈"_s,
                                                      u"通过提供反馈来帮助我们改进 Orbalin"_s));
    cardsLayout->addWidget(new HyperlinkCard(QUrl(u"https://orbalin.org"_s), u"打开作者的个人空间"_s,
                                             FluentIcon::Projector, u"了解作者"_s, u"发现更多 Orbalin Team 的作品"_s));
    auto *disabledCard = new PushSettingCard(u"检查更新"_s, FluentIcon::Info, u"已禁用的卡片"_s, u"Version 3.4.2"_s);
    // Qt passes the disabled state on to child widgets, so the button inside the card is disabled
    // with it.
    disabledCard->setEnabled(false);
    cardsLayout->addWidget(disabledCard);
    addExample(u"设置卡片"_s, cards);

    auto *expand = new ExpandGroupSettingCard(FluentIcon::Globe, u"代理"_s, u"设置下载时希望使用的代理"_s);
    // A button group is exclusive by default, so checking one choice clears the others. It does
    // not own the buttons; choiceRow's layout adopts them further down.
    auto *choices = new QButtonGroup(expand);
    auto *none = new RadioButton(u"不使用代理"_s);
    auto *automatic = new RadioButton(u"自动检测系统代理"_s);
    auto *custom = new RadioButton(u"使用自定义代理"_s);
    for (RadioButton *b : {none, automatic, custom})
        choices->addButton(b);
    // An exclusive group starts with nothing checked, so one choice is set here to show a valid
    // state.
    automatic->setChecked(true);
    auto *choiceRow = new QWidget;
    auto *choiceLayout = new QVBoxLayout(choiceRow);
    choiceLayout->setContentsMargins(48, 8, 48, 8);
    choiceLayout->setSpacing(0);
    choiceLayout->addWidget(none);
    choiceLayout->addWidget(automatic);
    choiceLayout->addWidget(custom);
    expand->addGroupWidget(choiceRow);
    auto *protocol = new ComboBox;
    protocol->addItems({u"http"_s, u"socks5"_s});
    auto *address = new QWidget;
    auto *addressLayout = new QHBoxLayout(address);
    addressLayout->setContentsMargins(0, 0, 0, 0);
    addressLayout->setSpacing(8);
    addressLayout->addWidget(protocol);
    auto *host = new LineEdit;
    // Placeholders are only hints: the text of this field and of the port field stays empty until
    // somebody types.
    host->setPlaceholderText(u"127.0.0.1"_s);
    addressLayout->addWidget(host);
    auto *port = new LineEdit;
    port->setPlaceholderText(u"7890"_s);
    // With the port at a fixed width, the host field is left to take up the width that remains.
    port->setFixedWidth(80);
    addressLayout->addWidget(port);
    expand->addGroup(u"编辑代理服务器"_s, u"协议、地址与端口"_s, address);
    // Opened after both rows are in, so the example shows them without a click; the second card in
    // the group stays closed for comparison.
    expand->setExpand(true);

    auto *group = new SettingCardGroup(u"下载相关设置"_s);
    group->addSettingCard(expand);
    group->addSettingCard(new ExpandGroupSettingCard(FluentIcon::Library, u"收起的分组卡片"_s, u"点击展开"_s));
    addExample(u"可展开的分组卡片与设置卡片组"_s, group);
}
