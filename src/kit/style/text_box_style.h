#pragma once

#include <QRect>
#include <QString>

class QPainter;
class QWidget;

// What the kit's text boxes (line edit, text edit) share.

// The themed style-sheet template of a text box for the given selector.
QString textBoxStyleSheet(const QString &selector);
// The bottom line: 1 px strong stroke, or 2 px accent while the box has focus.
void drawTextBoxUnderline(QPainter *painter, const QWidget *box, const QRect &rect);
// Sets the palette's placeholder and link colours for the theme; call again on
// every palette change, since a style sheet's polish resets them.
void setTextBoxPlaceholderColor(QWidget *box);
