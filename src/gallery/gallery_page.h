#pragma once

#include "kit/widgets/scroll_area.h"

class QVBoxLayout;

// A gallery page: a scrolling column with the page title on top and one titled
// example card per widget below it.
class GalleryPage : public ScrollArea
{
    Q_OBJECT

public:
    // objectName is the page's route key in the gallery's navigation.
    GalleryPage(const QString &title, const QString &objectName, QWidget *parent = nullptr);

    // Adds a titled card holding widget; returns the card.
    QWidget *addExample(const QString &title, QWidget *widget);
    QVBoxLayout *contentLayout() const { return m_layout; }
    // The height the whole column needs, for full-page screenshots.
    int contentHeight() const;

private:
    QWidget *m_view;
    QVBoxLayout *m_layout;
};
