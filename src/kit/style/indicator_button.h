#pragma once

#include <QSize>

class QAbstractButton;

// What the check box and the radio button share: a 20 px indicator 3 px from the
// left edge, the text 8 px to its right, 32 px tall, the whole widget clickable.
namespace indicatorButton {

inline constexpr int indicatorSize = 20;
inline constexpr int textGap = 8;

// Hover tracking, the body font and a repaint on every theme or accent change.
void init(QAbstractButton *button);

QSize sizeHint(const QAbstractButton *button);

} // namespace indicatorButton
