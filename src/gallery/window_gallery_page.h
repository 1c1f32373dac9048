#pragma once

#include "gallery/gallery_page.h"

// The navigation window, its title bar and the splash screen.
class WindowGalleryPage : public GalleryPage
{
    Q_OBJECT

public:
    explicit WindowGalleryPage(QWidget *parent = nullptr);
};
