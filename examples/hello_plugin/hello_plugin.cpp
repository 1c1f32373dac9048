// A plugin that greets the log and marks the main window's title.

#include "core/plugins/plugin_base.h"

#include <QDebug>
#include <QWidget>

using namespace Qt::StringLiterals;

class HelloPlugin : public PluginBase
{
public:
    explicit HelloPlugin(QWidget *mainWindow) : PluginBase(mainWindow)
    {
        name = u"Hello"_s;
        version = u"1.0.0"_s;
        author = u"Orbalin example"_s;
        description = u"Says hello when the program starts"_s;
    }

    // Runs once on the GUI thread after the main window is built. Throwing here
    // is logged and the program starts all the same.
    void load() override
    {
        // Qt's messages reach the program's log file.
        qInfo().noquote() << u"Hello from the %1 plugin %2"_s.arg(name, version);
        mainWindow->setWindowTitle(mainWindow->windowTitle() + u" · Hello"_s);
    }
};

// The classes this module offers, each under a name; they are loaded in name order.
ORBALIN_PLUGIN_CLASSES(ORBALIN_PLUGIN_CLASS(HelloPlugin))
