#include "kit/widgets/progress_bar.h"

#include "kit/fluent_colors.h"
#include "kit/style_sheet_manager.h"

#include <QPainter>

ProgressBar::ProgressBar(QWidget *parent) : QProgressBar(parent)
{
    setRange(0, 100);
    setValue(0);
    setTextVisible(false);
    setFixedHeight(4);
    StyleSheetManager::repaintOnStyleChange(this);
}

void ProgressBar::setPaused(bool paused)
{
    m_paused = paused;
    update();
}

void ProgressBar::setError(bool error)
{
    m_error = error;
    update();
}

QSize ProgressBar::sizeHint() const
{
    return {100, 4};
}

QSize ProgressBar::minimumSizeHint() const
{
    return {1, 4};
}

void ProgressBar::paintEvent(QPaintEvent *)
{
    using C = FluentColor;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const qreal cy = height() / 2.0;
    painter.setBrush(FluentColors::color(C::ControlStrongStrokeColorDefault));
    painter.drawRoundedRect(QRectF(0, cy - 0.5, width(), 1), 0.5, 0.5);

    const qreal span = maximum() - minimum();
    if (span <= 0)
        return;
    const qreal fraction = qBound<qreal>(0.0, (value() - minimum()) / span, 1.0);
    if (fraction <= 0)
        return;
    const C token = !isEnabled() ? C::AccentFillColorDisabled
                    : m_error    ? C::SystemFillColorCritical
                    : m_paused   ? C::SystemFillColorCaution
                                 : C::AccentFillColorDefault;
    painter.setBrush(FluentColors::color(token));
    painter.drawRoundedRect(QRectF(0, cy - 1.5, qMax<qreal>(3.0, width() * fraction), 3), 1.5, 1.5);
}
