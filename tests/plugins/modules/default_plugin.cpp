#include "record.h"

class KeepsDefaultsPlugin : public PluginBase
{
public:
    using PluginBase::PluginBase;
    void load() override { recordLoad(mainWindow, name); }
};

ORBALIN_PLUGIN_CLASSES(ORBALIN_PLUGIN_CLASS(KeepsDefaultsPlugin))
