#pragma once

#include <QWidget>

// The layer the pages of a navigation window sit on: a lighter fill with a
// 1 px stroke on its top and left edges and an 8 px top-left corner.
class NavigationContentLayer : public QWidget
{
    Q_OBJECT

public:
    explicit NavigationContentLayer(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
