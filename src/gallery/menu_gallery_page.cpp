/*
 * Shows the tray menu twice, as a pop-up behind a button and as a still preview laid into the
 * page. Both come from makeTrayMenu, so their entries cannot drift apart.
 */
#include "gallery/menu_gallery_page.h"

#include "kit/widgets/acrylic_menu.h"
#include "kit/widgets/push_button.h"

#include <QHBoxLayout>

using namespace Qt::StringLiterals;

AcrylicMenu *MenuGalleryPage::makeTrayMenu(QWidget *parent)
{
    auto *menu = new AcrylicMenu(parent);
    menu->addAction(fluentIcon(FluentIcon::Home), u"仪表盘"_s);
    menu->addAction(fluentIcon(FluentIcon::Play), u"全部开始"_s);
    menu->addAction(fluentIcon(FluentIcon::Pause), u"全部暂停"_s);
    menu->addSeparator();
    menu->addAction(fluentIcon(FluentIcon::Close), u"退出程序"_s);
    return menu;
}

MenuGalleryPage::MenuGalleryPage(QWidget *parent) : GalleryPage(u"菜单"_s, u"menuPage"_s, parent)
{
    auto *button = new PushButton(FluentIcon::More, u"打开菜单"_s);
    // Built once and reused for each click; with the page as its parent it lives as long as the
    // connection that holds the pointer.
    AcrylicMenu *menu = makeTrayMenu(this);
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(button);
    layout->addStretch(1);
    addExample(u"亚克力菜单（可作托盘菜单；能读取屏幕时背景模糊）"_s, row);
    // The point (0, height) is the button's lower left corner, so the menu is asked to open right
    // below it.
    connect(button, &QAbstractButton::clicked, this,
            [button, menu] { menu->exec(button->mapToGlobal(QPoint(0, button->height()))); });

    // The same menu laid into the page, as it looks when open.
    auto *previewHost = new QWidget;
    auto *previewLayout = new QHBoxLayout(previewHost);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    AcrylicMenu *preview = makeTrayMenu(nullptr);
    // Qt::Widget replaces the pop-up window type; without it the menu would stay a window of its
    // own and could not sit in the layout.
    preview->setParent(previewHost, Qt::Widget);
    preview->setFixedSize(preview->sizeHint());
    previewLayout->addWidget(preview);
    previewLayout->addStretch(1);
    addExample(u"菜单的外观"_s, previewHost);
}
