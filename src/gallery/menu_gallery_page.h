#pragma once

#include "gallery/gallery_page.h"

class AcrylicMenu;

// The acrylic pop-up menu, as used for a tray icon.
class MenuGalleryPage : public GalleryPage
{
    Q_OBJECT

public:
    explicit MenuGalleryPage(QWidget *parent = nullptr);

    static AcrylicMenu *makeTrayMenu(QWidget *parent);
};
