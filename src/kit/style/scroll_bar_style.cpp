/*
 * Supplies scroll bar rules as a template whose @ names must pass through
 * StyleSheetManager::render() before Qt can read them as colours.
 */
#include "kit/style/scroll_bar_style.h"

using namespace Qt::StringLiterals;

QString scrollBarStyleSheet()
{
    // The margins set the thumb's thickness inside the 12 px bar: 12 - 4 - 4 = 4 px at rest, 12 -
    // 3 - 3 = 6 px hovered or pressed. Each radius is half of that, so the ends stay round.
    return uR"(
QScrollBar:vertical { background: transparent; width: 12px; margin: 2px 0px 2px 0px; border: none; }
QScrollBar:horizontal { background: transparent; height: 12px; margin: 0px 2px 0px 2px; border: none; }
QScrollBar::handle:vertical { background: @ControlStrongFillColorDefault; border-radius: 2px; min-height: 32px; margin: 0px 4px 0px 4px; }
QScrollBar::handle:horizontal { background: @ControlStrongFillColorDefault; border-radius: 2px; min-width: 32px; margin: 4px 0px 4px 0px; }
QScrollBar::handle:vertical:hover, QScrollBar::handle:vertical:pressed { margin: 0px 3px 0px 3px; border-radius: 3px; }
QScrollBar::handle:horizontal:hover, QScrollBar::handle:horizontal:pressed { margin: 3px 0px 3px 0px; border-radius: 3px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; background: transparent; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
QAbstractScrollArea::corner { background: transparent; border: none; }
)"_s;
}
