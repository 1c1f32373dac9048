/*
 * Gives a QLineEdit the kit's look and keeps it through style changes: the box and its padding
 * come from a themed style sheet, while the placeholder colour and the bottom line are set or
 * painted in code.
 */
#include "kit/widgets/line_edit.h"

#include "kit/fluent_colors.h"
#include "kit/fluent_font.h"
#include "kit/style/text_box_style.h"
#include "kit/style_sheet_manager.h"
#include "kit/widgets/text_edit_menu.h"

#include <QEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

LineEdit::LineEdit(QWidget *parent) : QLineEdit(parent)
{
    init();
}

LineEdit::LineEdit(const QString &text, QWidget *parent) : QLineEdit(text, parent)
{
    init();
}

void LineEdit::init()
{
    setFont(FluentFont::font(FluentFont::Style::Body));
    TextEditMenu::installOnApplication();
    setAttribute(Qt::WA_Hover);
    setMinimumHeight(32);
    setThemedStyleSheet(this, textBoxStyleSheet(u"QLineEdit"_s) + u"QLineEdit { padding: 0px 6px 0px 10px; }"_s);
    connect(&StyleSheetManager::instance(), &StyleSheetManager::styleChanged, this, &LineEdit::onStyleChanged);
    onStyleChanged();
}

void LineEdit::onStyleChanged()
{
    setTextBoxPlaceholderColor(this);
}

QSize LineEdit::sizeHint() const
{
    return {QLineEdit::sizeHint().width(), 32};
}

void LineEdit::paintEvent(QPaintEvent *event)
{
    // The base draws the box and its text first, so that the underline lies on top.
    QLineEdit::paintEvent(event);
    QPainter painter(this);
    drawTextBoxUnderline(&painter, this, rect());
}

void LineEdit::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    // A palette or style change from outside can undo the placeholder colour, so it is set again.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        onStyleChanged();
}
