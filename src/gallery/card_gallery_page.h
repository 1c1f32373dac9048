#pragma once

#include "gallery/gallery_page.h"

class GalleryConfig;

// Clickable card, setting cards (bound and plain), expandable group card and card group.
class CardGalleryPage : public GalleryPage
{
    Q_OBJECT

public:
    explicit CardGalleryPage(QWidget *parent = nullptr);

private:
    GalleryConfig *m_config;
};
