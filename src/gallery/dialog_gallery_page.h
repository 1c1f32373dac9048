#pragma once

#include "gallery/gallery_page.h"

class MessageBox;

// Message box, mask dialog and flyout.
class DialogGalleryPage : public GalleryPage
{
    Q_OBJECT

public:
    explicit DialogGalleryPage(QWidget *parent = nullptr);

    // The delete-confirmation box with its check box, over the given window.
    static MessageBox *makeDeleteBox(QWidget *window);
};
