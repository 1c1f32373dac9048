/*
 * Both constructors fix the style to BodyStrong; without a text the label starts empty.
 */
#include "kit/widgets/strong_body_label.h"

StrongBodyLabel::StrongBodyLabel(QWidget *parent) : FluentLabel(FluentFont::Style::BodyStrong, {}, parent)
{
}

StrongBodyLabel::StrongBodyLabel(const QString &text, QWidget *parent)
    : FluentLabel(FluentFont::Style::BodyStrong, text, parent)
{
}
