#pragma once

#include <QTableWidget>

// A Fluent table: 1 px card border with radius 8, no grid, rows of 36 px
// without word wrap, a quiet header in strong body text, subtle selection.
class TableWidget : public QTableWidget
{
    Q_OBJECT

public:
    explicit TableWidget(QWidget *parent = nullptr);
    TableWidget(int rows, int columns, QWidget *parent = nullptr);

private:
    void init();
};
