/*
 * Both constructors fix the style to Subtitle; without a text the label starts empty.
 */
#include "kit/widgets/subtitle_label.h"

SubtitleLabel::SubtitleLabel(QWidget *parent) : FluentLabel(FluentFont::Style::Subtitle, {}, parent)
{
}

SubtitleLabel::SubtitleLabel(const QString &text, QWidget *parent)
    : FluentLabel(FluentFont::Style::Subtitle, text, parent)
{
}
