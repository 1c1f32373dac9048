#pragma once

#include <QWidget>

// A page that only shows its title, for pages still to come.
class PlaceholderPage : public QWidget
{
    Q_OBJECT

public:
    PlaceholderPage(const QString &objectName, const QString &title, QWidget *parent = nullptr);
};
