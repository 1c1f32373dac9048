/*
 * Fills a gallery page with rows of buttons in their normal, disabled, checked and focused looks.
 * The constructor creates the buttons without a parent, row() gathers them in a host widget that
 * adopts them, and addExample receives the host with a title. No signals are connected here.
 */
#include "gallery/button_gallery_page.h"

#include "kit/widgets/hyperlink_button.h"
#include "kit/widgets/pill_button.h"
#include "kit/widgets/primary_push_button.h"
#include "kit/widgets/primary_tool_button.h"
#include "kit/widgets/push_button.h"
#include "kit/widgets/tool_button.h"
#include "kit/widgets/transparent_tool_button.h"

#include <QHBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QWidget *row(std::initializer_list<QWidget *> widgets)
{
    // The host has no parent yet, so whoever calls row() has to pass it on to an owner.
    auto *w = new QWidget;
    auto *layout = new QHBoxLayout(w);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(8);
    // The layout is already installed on w, so addWidget makes each button a child of w and it is
    // deleted with it.
    for (QWidget *child : widgets)
        layout->addWidget(child);
    // Takes up the spare width, so the buttons stay together at the start of the row.
    layout->addStretch(1);
    return w;
}

// Hands back the same pointer with its own type, so a button can be disabled right inside the list
// given to row().
template<typename T>
T *disabled(T *widget)
{
    widget->setEnabled(false);
    return widget;
}

} // namespace

ButtonGalleryPage::ButtonGalleryPage(QWidget *parent) : GalleryPage(u"按钮"_s, u"buttonPage"_s, parent)
{
    addExample(u"标准按钮"_s, row({new PushButton(u"取消下载"_s), new PushButton(FluentIcon::Folder, u"选择文件夹"_s),
                                   disabled(new PushButton(u"已禁用"_s))}));
    addExample(u"主要按钮"_s,
               row({new PrimaryPushButton(u"开始下载"_s), new PrimaryPushButton(FluentIcon::Update, u"检查更新"_s),
                    disabled(new PrimaryPushButton(u"开始下载"_s))}));

    auto *focused = new PushButton(u"键盘焦点"_s);
    // The property is found by its text at run time; a misspelt name would compile and simply have
    // no effect.
    focused->setProperty("kitKeyboardFocus", true);
    addExample(u"键盘焦点"_s, row({focused}));
    // The reason travels with the focus event and tells the button that Tab, not a click, brought
    // the focus.
    focused->setFocus(Qt::TabFocusReason);

    auto *pauseButton = new PrimaryToolButton(FluentIcon::Pause);
    // The first three are pinned to the size used in the card page's sample row; the other three
    // keep their own.
    pauseButton->setFixedSize(31, 31);
    auto *folderButton = new ToolButton(FluentIcon::Folder);
    folderButton->setFixedSize(31, 31);
    auto *deleteButton = new ToolButton(FluentIcon::Delete);
    deleteButton->setFixedSize(31, 31);
    addExample(u"工具按钮"_s,
               row({pauseButton, folderButton, deleteButton, new ToolButton(FluentIcon::Setting),
                    disabled(new ToolButton(FluentIcon::Play)), disabled(new PrimaryToolButton(FluentIcon::Play))}));
    addExample(u"透明工具按钮"_s,
               row({new TransparentToolButton(FluentIcon::Add), new TransparentToolButton(FluentIcon::Search),
                    new TransparentToolButton(FluentIcon::Heart),
                    disabled(new TransparentToolButton(FluentIcon::Close))}));

    auto *checkedPill = new PillButton(u"已选中"_s);
    checkedPill->setChecked(true);
    addExample(u"药丸按钮"_s,
               row({new PillButton(u"全部任务"_s), checkedPill, new PillButton(FluentIcon::Download, u"下载中"_s),
                    disabled(new PillButton(u"已禁用"_s))}));
    addExample(u"超链接按钮"_s,
               row({new HyperlinkButton(QUrl(u"https://orbalin.org"_s), u"打开作者的个人空间"_s),
                    disabled(new HyperlinkButton(QUrl(u"https://orbalin.org"_s), u"已禁用的链接"_s))}));
}
