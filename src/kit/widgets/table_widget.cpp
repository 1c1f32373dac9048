/*
 * Gives a QTableWidget its fonts, row metrics, scrolling and themed colours. Both constructors run
 * init(), which sets widget properties first and then hands one style sheet, with the scroll bar
 * rules appended, to setThemedStyleSheet.
 */
#include "kit/widgets/table_widget.h"

#include "kit/fluent_font.h"
#include "kit/style/scroll_bar_style.h"
#include "kit/style_sheet_manager.h"

#include <QHeaderView>

using namespace Qt::StringLiterals;

TableWidget::TableWidget(QWidget *parent) : QTableWidget(parent)
{
    init();
}

TableWidget::TableWidget(int rows, int columns, QWidget *parent) : QTableWidget(rows, columns, parent)
{
    init();
}

void TableWidget::init()
{
    setFont(FluentFont::font(FluentFont::Style::Body));
    setWordWrap(false);
    setShowGrid(false);
    setAlternatingRowColors(false);
    setMouseTracking(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Scrolling by item would jump a whole 36 px row at a time.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    horizontalHeader()->setFont(FluentFont::font(FluentFont::Style::BodyStrong));
    // Selection covers whole rows, so highlighting would emphasise the header of every column as
    // soon as one row is selected.
    horizontalHeader()->setHighlightSections(false);
    // Matches the cells: header sections and items both have 12 px of left padding, so
    // left-aligned titles start in line with left-aligned cell text.
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setMinimumHeight(36);
    verticalHeader()->setDefaultSectionSize(36);
    verticalHeader()->setHighlightSections(false);
    // The @ names are not Qt style sheet syntax, so this text must go through setThemedStyleSheet
    // and not plain setStyleSheet. The QLineEdit rule styles the editor that opens inside a cell.
    // Vertical header sections override the general section padding with 8 px and add a right
    // border.
    setThemedStyleSheet(this, uR"(
QTableView {
    background-color: @CardBackgroundFillColorDefault;
    border: 1px solid @CardStrokeColorDefault;
    border-radius: 8px;
    color: @TextFillColorPrimary;
    outline: none;
    gridline-color: transparent;
    selection-background-color: @SubtleFillColorSecondary;
    selection-color: @TextFillColorPrimary;
    padding: 2px;
}
QTableView:disabled { color: @TextFillColorDisabled; }
QTableView::item { padding-left: 12px; padding-right: 12px; border: none; border-bottom: 1px solid @DividerStrokeColorDefault; }
QTableView::item:hover { background-color: @SubtleFillColorSecondary; }
QTableView::item:selected { background-color: @SubtleFillColorTertiary; color: @TextFillColorPrimary; }
QTableView QLineEdit {
    background-color: @ControlFillColorInputActive;
    color: @TextFillColorPrimary;
    border: 1px solid @ControlStrokeColorDefault;
    border-bottom: 2px solid @AccentFillColorDefault;
    border-radius: 4px;
    padding: 0px 8px;
    selection-background-color: @AccentFillColorSelectedTextBackground;
}
QHeaderView { background-color: transparent; border: none; }
QHeaderView::section {
    background-color: transparent;
    color: @TextFillColorSecondary;
    border: none;
    border-bottom: 1px solid @DividerStrokeColorDefault;
    padding-left: 12px;
    padding-right: 12px;
}
QHeaderView::section:vertical { padding-left: 8px; padding-right: 8px; border-right: 1px solid @DividerStrokeColorDefault; }
QTableCornerButton::section { background-color: transparent; border: none; }
)"_s + scrollBarStyleSheet());
}
