/*
 * Fixes the Title font style on a FluentLabel, with or without text.
 */
#include "kit/widgets/title_label.h"

TitleLabel::TitleLabel(QWidget *parent) : FluentLabel(FluentFont::Style::Title, {}, parent)
{
}

TitleLabel::TitleLabel(const QString &text, QWidget *parent) : FluentLabel(FluentFont::Style::Title, text, parent)
{
}
