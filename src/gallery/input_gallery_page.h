#pragma once

#include "gallery/gallery_page.h"

// Text boxes, drop-down, slider, switch, check boxes and radio buttons.
class InputGalleryPage : public GalleryPage
{
    Q_OBJECT

public:
    explicit InputGalleryPage(QWidget *parent = nullptr);
};
