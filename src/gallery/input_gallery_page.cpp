/*
 * Builds the input page one example at a time: controls are created, put into the state to be
 * shown, gathered by row or column and passed to addExample. The gathering helpers return a
 * container without a parent, which addExample then places in a card. Apart from the slider's
 * number label and the radio group, the controls are not connected to anything.
 */
#include "gallery/input_gallery_page.h"

#include "kit/widgets/body_label.h"
#include "kit/widgets/check_box.h"
#include "kit/widgets/combo_box.h"
#include "kit/widgets/line_edit.h"
#include "kit/widgets/radio_button.h"
#include "kit/widgets/slider.h"
#include "kit/widgets/switch_button.h"
#include "kit/widgets/text_edit.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The layout reparents each child to w, so callers can pass widgets straight from new. The stretch
// at the end takes the spare width and keeps the children packed to the left.
QWidget *row(std::initializer_list<QWidget *> widgets, int spacing = 12)
{
    auto *w = new QWidget;
    auto *layout = new QHBoxLayout(w);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(spacing);
    for (QWidget *child : widgets)
        layout->addWidget(child);
    layout->addStretch(1);
    return w;
}

// Adds no stretch at the end, unlike row, so children without a fixed size fill the container.
QWidget *column(std::initializer_list<QWidget *> widgets)
{
    auto *w = new QWidget;
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(8);
    for (QWidget *child : widgets)
        layout->addWidget(child);
    return w;
}

// Returns T rather than QWidget so that the caller can go on with calls of the concrete type, such
// as offCombo->addItem. Disabling stops user input, not code: setValue and setChecked still work
// afterwards.
template<typename T>
T *disabled(T *widget)
{
    widget->setEnabled(false);
    return widget;
}

} // namespace

InputGalleryPage::InputGalleryPage(QWidget *parent) : GalleryPage(u"输入控件"_s, u"inputPage"_s, parent)
{
    auto *empty = new LineEdit;
    empty->setPlaceholderText(u"127.0.0.1"_s);
    empty->setFixedWidth(180);
    auto *filled = new LineEdit(u"开始下载 Orbalin.zip"_s);
    filled->setFixedWidth(200);
    auto *focused = new LineEdit(u"已获得焦点"_s);
    focused->setFixedWidth(140);
    auto *off = disabled(new LineEdit(u"已禁用"_s));
    off->setFixedWidth(100);
    addExample(u"单行文本框"_s, row({empty, filled, focused, off}));
    // Comes after addExample so that the box already has its parents. The page is not on screen
    // yet, so Qt notes the request along the parent chain instead of moving the focus now.
    focused->setFocus();

    auto *editor = new TextEdit;
    editor->setPlaceholderText(u"添加多个下载链接时，请确保每行只有一个下载链接"_s);
    editor->setFixedHeight(96);
    auto *markdown = new TextEdit;
    markdown->setReadOnly(true);
    markdown->setMarkdown(
        u"## 更新日志\n\n- **新增** 浏览器扩展\n- 修复若干问题，见 [发布页](https://orbalin.org)\n"_s);
    markdown->setFixedHeight(140);
    addExample(u"多行文本框 (占位文本 / 只读 Markdown)"_s, column({editor, markdown}));

    auto *combo = new ComboBox;
    combo->addItems({u"100%"_s, u"125%"_s, u"150%"_s, u"175%"_s, u"200%"_s, u"跟随系统设置"_s});
    auto *material = new ComboBox;
    material->addItems({u"Acrylic"_s, u"Mica"_s, u"MicaBlur"_s, u"MicaAlt"_s, u"Aero"_s});
    material->setCurrentIndex(1);
    auto *offCombo = disabled(new ComboBox);
    offCombo->addItem(u"已禁用"_s);
    addExample(u"下拉框"_s, row({combo, material, offCombo}));

    auto *slider = new Slider(Qt::Horizontal);
    // The range goes first because QSlider clamps a value to the range of the moment, 0 to 99 by
    // default. 64 would survive either order, but 200 set first would end up as 99.
    slider->setRange(1, 256);
    slider->setValue(64);
    slider->setFixedWidth(240);
    auto *valueLabel = new BodyLabel(u"64"_s);
    // setNum exists for int and double, hence qOverload. The label starts with a written 64
    // because this connection is made after setValue and sees later changes only.
    connect(slider, &QSlider::valueChanged, valueLabel, qOverload<int>(&QLabel::setNum));
    auto *offSlider = disabled(new Slider(Qt::Horizontal));
    offSlider->setValue(30);
    offSlider->setFixedWidth(160);
    addExample(u"滑动条"_s, row({slider, valueLabel, offSlider}));

    auto *switchOn = new SwitchButton;
    switchOn->setChecked(true);
    auto *switchOffDisabled = disabled(new SwitchButton);
    auto *switchOnDisabled = disabled(new SwitchButton);
    switchOnDisabled->setChecked(true);
    addExample(u"开关"_s, row({new SwitchButton, switchOn, switchOffDisabled, switchOnDisabled}, 24));

    auto *checked = new CheckBox(u"彻底删除"_s);
    checked->setChecked(true);
    auto *partial = new CheckBox(u"部分选中"_s);
    partial->setTristate(true);
    partial->setCheckState(Qt::PartiallyChecked);
    auto *offChecked = disabled(new CheckBox(u"已禁用"_s));
    offChecked->setChecked(true);
    addExample(u"复选框"_s,
               row({new CheckBox(u"开机启动"_s), checked, partial, offChecked, disabled(new CheckBox(u"不可用"_s))},
                   24));

    // Never put into a layout; it serves as the owner of the button group.
    auto *radios = new QWidget;
    auto *group = new QButtonGroup(radios);
    auto *none = new RadioButton(u"不使用代理"_s);
    auto *system = new RadioButton(u"自动检测系统代理"_s);
    auto *custom = new RadioButton(u"使用自定义代理"_s);
    for (RadioButton *b : {none, system, custom})
        group->addButton(b);
    system->setChecked(true);
    auto *radioRow = row({none, system, custom, disabled(new RadioButton(u"已禁用"_s))}, 24);
    addExample(u"单选按钮"_s, radioRow);
    // Ties the group's lifetime to the visible row: deleting the row deletes radios, and with it
    // the group.
    radios->setParent(radioRow);
}
