#pragma once

#include <QTextEdit>

// A multi-line Fluent text box: radius 4, strong bottom line (2 px accent while
// focused), placeholder, read-only and Markdown through QTextEdit's own API.
class TextEdit : public QTextEdit
{
    Q_OBJECT

public:
    explicit TextEdit(QWidget *parent = nullptr);

    // As QTextEdit::setMarkdown; the text is imported again after a theme change
    // (unless edited since) so that links take the new theme's colour.
    void setMarkdown(const QString &markdown);

protected:
    bool event(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void onStyleChanged();

    QString m_markdown;
    QString m_imported; // the document as imported, to notice later edits
};
