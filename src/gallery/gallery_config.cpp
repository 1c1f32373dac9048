/*
 * Builds three settings under one group, Gallery, each with its key and default, then registers
 * them with the store through addItem.
 */
#include "gallery/gallery_config.h"

#include "kit/config/bool_validator.h"

using namespace Qt::StringLiterals;

GalleryConfig::GalleryConfig(QObject *parent)
    : ConfigStore(parent),
      blockNum(u"Gallery"_s, u"BlockNum"_s, 32, 1, 256),
      enableFeature(u"Gallery"_s, u"Feature"_s, true, std::make_shared<BoolValidator>()),
      zoom(u"Gallery"_s, u"Zoom"_s, 1.0, {1.0, 1.25, 1.5, 1.75, 2.0, u"Auto"_s})
{
    addItem(blockNum);
    addItem(enableFeature);
    addItem(zoom);
}
