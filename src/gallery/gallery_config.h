#pragma once

#include "kit/config/config_item.h"
#include "kit/config/config_store.h"
#include "kit/config/options_config_item.h"
#include "kit/config/range_config_item.h"

// Items for the gallery's bound setting cards. No file is loaded, so nothing
// is ever written: the values live for the gallery's run only.
class GalleryConfig : public ConfigStore
{
    Q_OBJECT

public:
    explicit GalleryConfig(QObject *parent = nullptr);

    RangeConfigItem blockNum;
    ConfigItem enableFeature;
    OptionsConfigItem zoom;
};
