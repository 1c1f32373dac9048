/*
 * Shows message boxes, a mask dialog and a flyout on button clicks, and one flyout embedded in the
 * page itself. The click handlers ask for window() only when they run, because during construction
 * the page may not yet sit in its final window. The boxes and the mask dialog run through exec(),
 * which keeps its handler waiting in a nested event loop until the dialog closes.
 */
#include "gallery/dialog_gallery_page.h"

#include "kit/fluent_font.h"
#include "kit/style_sheet_manager.h"
#include "kit/widgets/check_box.h"
#include "kit/widgets/flyout.h"
#include "kit/widgets/flyout_view.h"
#include "kit/widgets/info_bar.h"
#include "kit/widgets/message_box.h"
#include "kit/widgets/primary_push_button.h"
#include "kit/widgets/push_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QPixmap samplePicture()
{
    // A small banner drawn here so the gallery needs no picture files.
    QPixmap picture(456 * 2, 160 * 2);
    // The 912 by 320 pixels now count as 456 by 160, so the picture stays sharp on dense screens.
    // Set before the painter starts, so the coordinates below are in the smaller units.
    picture.setDevicePixelRatio(2);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 456, 160);
    gradient.setColorAt(0, QColor(0x00, 0x5f, 0xb8));
    gradient.setColorAt(1, QColor(0x4c, 0xc2, 0xff));
    painter.fillRect(QRectF(0, 0, 456, 160), gradient);
    // Centred: (456 - 64) / 2 is 196 and (160 - 64) / 2 is 48.
    drawFluentIcon(&painter, FluentIcon::Globe, QRectF(196, 48, 64, 64), Qt::white);
    return picture;
}

QWidget *buttonRow(std::initializer_list<QWidget *> widgets)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (QWidget *widget : widgets)
        layout->addWidget(widget);
    layout->addStretch(1);
    return row;
}

} // namespace

// Only builds the box; the caller runs it and sees to its deletion.
MessageBox *DialogGalleryPage::makeDeleteBox(QWidget *window)
{
    auto *box = new MessageBox(u"删除下载任务"_s, u"确定要删除下载任务吗？"_s, window);
    auto *checkBox = new CheckBox(u"彻底删除"_s, box->widget);
    box->textLayout()->addWidget(checkBox);
    return box;
}

DialogGalleryPage::DialogGalleryPage(QWidget *parent) : GalleryPage(u"对话框"_s, u"dialogPage"_s, parent)
{
    auto *messageButton = new PrimaryPushButton(u"显示消息框"_s);
    auto *deleteButton = new PushButton(FluentIcon::Delete, u"带复选框的消息框"_s);
    addExample(u"消息框：遮罩之上，点击遮罩即取消"_s, buttonRow({messageButton, deleteButton}));
    connect(messageButton, &QAbstractButton::clicked, this, [this] {
        // Can live on the stack, since exec() returns only once the box is closed.
        MessageBox box(u"错误"_s, u"似乎是没有权限向此目录写入文件"_s, window());
        box.exec();
    });
    connect(deleteButton, &QAbstractButton::clicked, this, [this] {
        MessageBox *box = makeDeleteBox(window());
        // Anything but an accepted result is reported as cancelled, a click on the mask included.
        const bool accepted = box->exec() == QDialog::Accepted;
        InfoBar::info(accepted ? u"已确认"_s : u"已取消"_s, {}, Qt::Horizontal, true, 1500, InfoBarPosition::TopRight,
                      window());
        // Deletion waits for the event loop, so the box is still whole while this handler
        // finishes.
        box->deleteLater();
    });

    auto *maskButton = new PushButton(u"显示遮罩对话框"_s);
    addExample(u"遮罩对话框：居中面板、遮罩颜色、面板阴影"_s, buttonRow({maskButton}));
    connect(maskButton, &QAbstractButton::clicked, this, [this] {
        MaskDialogBase dialog(window());
        dialog.setMaskColor(QColor(0, 0, 0, 76));
        dialog.setShadowEffect(60, QPointF(0, 10), QColor(0, 0, 0, 50));
        dialog.widget->setObjectName(u"samplePanel"_s);
        // The selector matches the object name set just above and keeps the border off the child
        // widgets. Names with @ are not Qt style sheet syntax, so the text must go through this
        // function and not through setStyleSheet.
        setThemedStyleSheet(dialog.widget, u"#samplePanel { background: @SolidBackgroundFillColorBase;"
                                           " border: 1px solid @SurfaceStrokeColorDefault; border-radius: 8px; }"
                                           "QLabel { color: @TextFillColorPrimary; background: transparent; }"_s);
        auto *layout = new QVBoxLayout(dialog.widget);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->setSpacing(12);
        auto *title = new QLabel(u"新建任务"_s, dialog.widget);
        title->setFont(FluentFont::font(FluentFont::Style::Subtitle));
        auto *text = new QLabel(u"点击遮罩或按 Esc 关闭此对话框。"_s, dialog.widget);
        text->setFont(FluentFont::font(FluentFont::Style::Body));
        auto *close = new PrimaryPushButton(u"关闭"_s, dialog.widget);
        layout->addWidget(title);
        layout->addWidget(text);
        layout->addWidget(close, 0, Qt::AlignRight);
        // accept() ends the exec() below; with the dialog as receiver, the connection goes away
        // when the dialog leaves scope.
        connect(close, &QAbstractButton::clicked, &dialog, &QDialog::accept);
        dialog.exec();
    });

    auto *flyoutButton = new PushButton(FluentIcon::Help, u"显示弹出框"_s);
    addExample(u"弹出框：标题、内容、图片、关闭按钮，指向目标控件"_s, buttonRow({flyoutButton}));
    // The button is captured as a pointer by value, because the local variable is gone by the time
    // of a click.
    connect(flyoutButton, &QAbstractButton::clicked, this, [this, flyoutButton] {
        Flyout::create(u"安装指南"_s, u"请按照步骤安装浏览器扩展"_s, samplePicture(), true, flyoutButton, window());
    });

    auto *preview = new Flyout(new FlyoutView(u"安装指南"_s, u"请按照步骤安装浏览器扩展"_s, samplePicture(), true),
                               nullptr, false);
    auto *previewHost = new QWidget;
    auto *previewLayout = new QHBoxLayout(previewHost);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    // Qt::Widget replaces the flyout's window flags, so it is laid out inside the page like any
    // child instead of opening as a window of its own.
    preview->setParent(previewHost, Qt::Widget);
    previewLayout->addWidget(preview);
    previewLayout->addStretch(1);
    addExample(u"弹出框的外观"_s, previewHost);
}
