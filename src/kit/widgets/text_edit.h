#pragma once

#include <QTextEdit>

// A multi-line Fluent text box: radius 4, strong bottom line (2 px accent while
// focused), placeholder, read-only and Markdown through QTextEdit's own API.
class TextEdit : public QTextEdit
{
    Q_OBJECT

public:
    explicit TextEdit(QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void onStyleChanged();
};
