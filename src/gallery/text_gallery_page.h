#pragma once

#include "gallery/gallery_page.h"

// Labels of the type ramp, picture label, table and progress bars.
class TextGalleryPage : public GalleryPage
{
    Q_OBJECT

public:
    explicit TextGalleryPage(QWidget *parent = nullptr);
};
