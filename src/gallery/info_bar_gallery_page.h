#pragma once

#include "gallery/gallery_page.h"

// Info bars: the four severities, both orientations and every position.
class InfoBarGalleryPage : public GalleryPage
{
    Q_OBJECT

public:
    explicit InfoBarGalleryPage(QWidget *parent = nullptr);
};
