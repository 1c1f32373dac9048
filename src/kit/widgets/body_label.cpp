/*
 * Both constructors pass the Body style to FluentLabel, which does the rest.
 */
#include "kit/widgets/body_label.h"

BodyLabel::BodyLabel(QWidget *parent) : FluentLabel(FluentFont::Style::Body, {}, parent)
{
}

BodyLabel::BodyLabel(const QString &text, QWidget *parent) : FluentLabel(FluentFont::Style::Body, text, parent)
{
}
