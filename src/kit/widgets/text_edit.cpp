/*
 * Styles a QTextEdit, paints its bottom line and refreshes imported Markdown when the theme
 * changes. setMarkdown() keeps both the source and the document's own export of it;
 * onStyleChanged() compares that export with the current one to tell whether the text was edited.
 */
#include "kit/widgets/text_edit.h"

#include "kit/fluent_font.h"
#include "kit/style/scroll_bar_style.h"
#include "kit/style/text_box_style.h"
#include "kit/style_sheet_manager.h"
#include "kit/widgets/text_edit_menu.h"

#include <QEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

TextEdit::TextEdit(QWidget *parent) : QTextEdit(parent)
{
    setFont(FluentFont::font(FluentFont::Style::Body));
    TextEditMenu::installOnApplication();
    setAttribute(Qt::WA_Hover);
    setMinimumHeight(32);
    // Room below the text for the 2 px focus line.
    setViewportMargins(0, 0, 0, 1);
    document()->setDocumentMargin(6);
    setThemedStyleSheet(this, textBoxStyleSheet(u"QTextEdit"_s) + u"QTextEdit { padding: 0px 0px 0px 4px; }"_s
                                  + scrollBarStyleSheet());
    connect(&StyleSheetManager::instance(), &StyleSheetManager::styleChanged, this, &TextEdit::onStyleChanged);
    // The signal reports later changes, so the first placeholder colour is set here.
    onStyleChanged();
}

void TextEdit::onStyleChanged()
{
    setTextBoxPlaceholderColor(this);
    // The export is compared with an export, not with the source, because Qt may write the same
    // text differently: a title underlined with === comes back as "# Title".
    if (!m_markdown.isEmpty() && document()->toMarkdown() == m_imported) {
        QTextEdit::setMarkdown(m_markdown);
        m_imported = document()->toMarkdown();
    }
}

void TextEdit::setMarkdown(const QString &markdown)
{
    m_markdown = markdown;
    QTextEdit::setMarkdown(markdown);
    m_imported = document()->toMarkdown();
}

void TextEdit::changeEvent(QEvent *event)
{
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        setTextBoxPlaceholderColor(this);
}

bool TextEdit::event(QEvent *event)
{
    // QTextEdit::paintEvent serves the viewport, so the frame is painted from here, after the base
    // class, to keep the line on top.
    const bool handled = QTextEdit::event(event);
    if (event->type() == QEvent::Paint) {
        QPainter painter(this);
        drawTextBoxUnderline(&painter, this, rect());
    }
    return handled;
}

void TextEdit::focusInEvent(QFocusEvent *event)
{
    QTextEdit::focusInEvent(event);
    update(); // the frame's bottom line, outside the viewport
}

void TextEdit::focusOutEvent(QFocusEvent *event)
{
    QTextEdit::focusOutEvent(event);
    update();
}
