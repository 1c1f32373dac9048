#include "record.h"

#include <stdexcept>

class ThrowsInConstructor : public PluginBase
{
public:
    explicit ThrowsInConstructor(QWidget *mainWindow) : PluginBase(mainWindow)
    {
        throw std::runtime_error("constructor refused");
    }
    void load() override { recordLoad(mainWindow, name); }
};

class ThrowsInLoad : public PluginBase
{
public:
    explicit ThrowsInLoad(QWidget *mainWindow) : PluginBase(mainWindow) { name = QStringLiteral("Failing"); }
    void load() override
    {
        recordLoad(mainWindow, name);
        throw std::runtime_error("load refused");
    }
};

class GoodPlugin : public PluginBase
{
public:
    explicit GoodPlugin(QWidget *mainWindow) : PluginBase(mainWindow) { name = QStringLiteral("Good"); }
    void load() override { recordLoad(mainWindow, name); }
};

PluginBase *createNothing(QWidget *)
{
    return nullptr;
}

ORBALIN_PLUGIN_CLASSES(PluginClass{"CGood", &createOrbalinPlugin<GoodPlugin>},
                       PluginClass{"BThrowsInLoad", &createOrbalinPlugin<ThrowsInLoad>},
                       PluginClass{"AThrowsInConstructor", &createOrbalinPlugin<ThrowsInConstructor>},
                       PluginClass{"AMakesNothing", &createNothing})
