#pragma once

#include "kit/window/navigation_window.h"

class GalleryPage;

// The gallery's window: one navigation item per page, and a theme switch.
class GalleryWindow : public NavigationWindow
{
    Q_OBJECT

public:
    explicit GalleryWindow(QWidget *parent = nullptr);

    void addPage(GalleryPage *page, FluentIcon icon, const QString &text);
    QList<GalleryPage *> pages() const { return m_pages; }

private:
    void onThemeItemClicked();

    QList<GalleryPage *> m_pages;
};
