#include "record.h"

// Built twice, as two modules, with PLUGIN_NAME set differently.
class NamedPlugin : public PluginBase
{
public:
    explicit NamedPlugin(QWidget *mainWindow) : PluginBase(mainWindow) { name = QStringLiteral(PLUGIN_NAME); }
    void load() override { recordLoad(mainWindow, name); }
};

ORBALIN_PLUGIN_CLASSES(ORBALIN_PLUGIN_CLASS(NamedPlugin))
