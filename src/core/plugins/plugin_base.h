#pragma once

// The one header a plugin is built against. It needs Qt and nothing else of the
// program, so a plugin module can be built on its own (see examples/).
//
// A plugin module is a shared library (".dll", ".so" or ".dylib") that exports one
// C function, orbalinPluginClasses(), returning the classes it offers as
// (name, factory) pairs. ORBALIN_PLUGIN_CLASSES writes that function:
//
//     class HelloPlugin : public PluginBase
//     {
//     public:
//         explicit HelloPlugin(QWidget *mainWindow) : PluginBase(mainWindow) { name = u"Hello"_s; }
//         void load() override { ... }
//     };
//     ORBALIN_PLUGIN_CLASSES(ORBALIN_PLUGIN_CLASS(HelloPlugin))
//
// Everything here is inline: a module needs no symbol of the program to load.

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <iterator>

class QWidget;

class PluginBase
{
public:
    explicit PluginBase(QWidget *mainWindow) : mainWindow(mainWindow) {}
    PluginBase(const PluginBase &) = delete;
    PluginBase &operator=(const PluginBase &) = delete;
    virtual ~PluginBase() = default;

    // Called once, on the GUI thread, right after construction. Throwing marks
    // the plugin as failed; the program goes on with the next one.
    virtual void load() = 0;

    QString name = QStringLiteral("PluginBase");
    QString version = QStringLiteral("1.0.0");
    QString author = QStringLiteral("Author");
    QString icon = QStringLiteral(":/plugins/example.png"); // a resource path
    QString description = QStringLiteral("PluginBaseDescription");
    QWidget *mainWindow = nullptr;
};

// One class a module offers: the name it is offered under (UTF-8) and its factory.
struct PluginClass
{
    const char *name;
    PluginBase *(*create)(QWidget *mainWindow);
};

// What orbalinPluginClasses() returns. apiVersion guards against a module built
// against a different layout of the types above.
struct PluginClassList
{
    static constexpr int currentApiVersion = 1;

    int apiVersion;
    std::size_t count;
    const PluginClass *classes;
};

// Name of the exported function, for the loader.
#define ORBALIN_PLUGIN_ENTRY_NAME "orbalinPluginClasses"

template<typename T>
PluginBase *createOrbalinPlugin(QWidget *mainWindow)
{
    return new T(mainWindow);
}

// A class offered under its own name; or write PluginClass{"Name", &createOrbalinPlugin<T>}.
// clang-format would take the braced list for a block.
// clang-format off
#define ORBALIN_PLUGIN_CLASS(Class) PluginClass{#Class, &createOrbalinPlugin<Class>}
// clang-format on

#define ORBALIN_PLUGIN_CLASSES(...)                                                                         \
    extern "C" Q_DECL_EXPORT const PluginClassList *orbalinPluginClasses()                                  \
    {                                                                                                       \
        static const PluginClass classes[] = {__VA_ARGS__};                                                 \
        static const PluginClassList list{PluginClassList::currentApiVersion, std::size(classes), classes}; \
        return &list;                                                                                       \
    }
