#pragma once

#include "gallery/gallery_page.h"

// Push, primary, tool, transparent tool, pill and hyperlink buttons.
class ButtonGalleryPage : public GalleryPage
{
    Q_OBJECT

public:
    explicit ButtonGalleryPage(QWidget *parent = nullptr);
};
