/*
 * Shows info bars in two ways: laid into the page as ordinary widgets, and popped up over the
 * window on a click. The laid-in bars stay until closed, while the pop-ups carry a time limit and
 * a position. Both sets are driven by small local tables, so a further case is one more table row.
 */
#include "gallery/info_bar_gallery_page.h"

#include "kit/widgets/info_bar.h"
#include "kit/widgets/push_button.h"
#include "kit/window/navigation_window.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

InfoBarGalleryPage::InfoBarGalleryPage(QWidget *parent) : GalleryPage(u"信息栏"_s, u"infoBarPage"_s, parent)
{
    auto *column = new QWidget;
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(12);
    const struct
    {
        InfoBarIcon icon;
        QString title;
        QString content;
    } rows[] = {
        {InfoBarIcon::Information, u"请稍候"_s, u"正在检查更新..."_s},
        {InfoBarIcon::Success, u"已配置"_s, u"重启软件后生效"_s},
        {InfoBarIcon::Warning, u"警告"_s, u"第2个链接无效!"_s},
        {InfoBarIcon::Error, u"错误"_s, u"该任务已存在"_s},
    };
    for (const auto &row : rows) {
        // A duration of -1 turns the timed close off, and None leaves the placing to the column
        // layout.
        auto *bar = new InfoBar(row.icon, row.title, row.content, Qt::Horizontal, true, -1, InfoBarPosition::None,
                                column);
        // Left alignment keeps the bar at its own width instead of stretching it across the
        // column.
        columnLayout->addWidget(bar, 0, Qt::AlignLeft);
    }
    addExample(u"四种严重性（水平排列，可关闭，不会自动消失）"_s, column);

    auto *vertical =
        new InfoBar(InfoBarIcon::Warning, u"检查更新失败"_s,
                    u"无法连接到更新服务器。请检查网络连接或代理设置，然后重试。Connection timed out after 5000 ms."_s,
                    Qt::Vertical, true, -1, InfoBarPosition::None);
    addExample(u"竖直排列"_s, vertical);

    auto *buttons = new QWidget;
    auto *buttonLayout = new QHBoxLayout(buttons);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    buttonLayout->setSpacing(8);
    const struct
    {
        QString text;
        InfoBarPosition position;
        InfoBarIcon icon;
    } places[] = {
        {u"顶部"_s, InfoBarPosition::Top, InfoBarIcon::Information},
        {u"右上"_s, InfoBarPosition::TopRight, InfoBarIcon::Success},
        {u"右下"_s, InfoBarPosition::BottomRight, InfoBarIcon::Warning},
        {u"默认位置"_s, InfoBarPosition::Default, InfoBarIcon::Error},
    };
    for (const auto &place : places) {
        auto *button = new PushButton(place.text, buttons);
        buttonLayout->addWidget(button);
        // Captures a copy of place, since the table is a local of the constructor and is gone by
        // the time of a click.
        connect(button, &QAbstractButton::clicked, this, [this, place] {
            // Looked up at the click because the page has no final window while it is being built.
            // In any other kind of window the cast gives null and the window itself becomes the
            // host.
            auto *navigation = qobject_cast<NavigationWindow *>(window());
            QWidget *host = navigation ? navigation->contentLayer() : window();
            InfoBar::create(place.icon, place.text, u"2000 毫秒后淡出"_s, Qt::Horizontal, true, 2000, place.position,
                            host);
        });
    }
    buttonLayout->addStretch(1);
    addExample(u"弹出位置（可叠放多个，互不重叠）"_s, buttons);
}
