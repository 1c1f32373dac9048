/*
 * Replaces QProgressBar's painting: paintEvent() turns range and value into a fraction and the two
 * state flags into a colour.
 */
#include "kit/widgets/progress_bar.h"

#include "kit/style/fluent_painting.h"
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
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal span = maximum() - minimum();
    // For a range of 0 to 200, a value of 50 gives 0.25. An empty range gives 0 instead of a
    // division by zero, and a value below the minimum, as after reset(), is held at 0.
    const qreal fraction = span > 0 ? qBound<qreal>(0.0, (value() - minimum()) / span, 1.0) : 0.0;
    // Error wins over paused, but both flags are kept, so clearing the error shows the paused
    // state again.
    const ProgressState state = m_error    ? ProgressState::Error
                                : m_paused ? ProgressState::Paused
                                           : ProgressState::Running;
    drawProgressBar(&painter, rect(), fraction, progressIndicatorColor(state, isEnabled()));
}
