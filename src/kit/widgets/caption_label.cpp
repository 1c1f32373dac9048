/*
 * Both constructors hand FluentLabel the Caption style; the first passes an empty text.
 */
#include "kit/widgets/caption_label.h"

CaptionLabel::CaptionLabel(QWidget *parent) : FluentLabel(FluentFont::Style::Caption, {}, parent)
{
}

CaptionLabel::CaptionLabel(const QString &text, QWidget *parent) : FluentLabel(FluentFont::Style::Caption, text, parent)
{
}
