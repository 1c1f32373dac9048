#include "record.h"

class ZLastPlugin : public PluginBase
{
public:
    explicit ZLastPlugin(QWidget *mainWindow) : PluginBase(mainWindow) { name = QStringLiteral("Z plugin"); }
    void load() override { recordLoad(mainWindow, name); }
};

class AFirstPlugin : public PluginBase
{
public:
    explicit AFirstPlugin(QWidget *mainWindow) : PluginBase(mainWindow) { name = QStringLiteral("A plugin"); }
    void load() override { recordLoad(mainWindow, name); }
};

// Offered Z first: the loader, not this list, decides the order.
ORBALIN_PLUGIN_CLASSES(ORBALIN_PLUGIN_CLASS(ZLastPlugin), ORBALIN_PLUGIN_CLASS(AFirstPlugin))
