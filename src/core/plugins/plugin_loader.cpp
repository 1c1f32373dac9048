/*
 * Finds plugin modules in a folder, checks the class list of each and creates and loads the
 * classes. Control runs from loadPlugins() through listFolder() and examineModule() to
 * loadPluginClass(). Exceptions are caught at two levels: around a single class, so that the
 * module's other classes still get their turn, and around the whole run, so that a folder or
 * module that cannot be examined ends the run with a log entry, while plugins loaded before it
 * stay.
 */
#include "core/plugins/plugin_loader.h"

#include "core/logging/logger.h"

#include <QLibrary>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

using namespace Qt::StringLiterals;

QList<PluginBase *> plugins;

namespace {

// Plugins whose load() failed. They may have left connections or widgets that
// point to them, so they are kept alive rather than deleted.
QList<PluginBase *> failedPlugins;

// Goes through char8_t so that the bytes are taken as UTF-8 everywhere; on Windows a plain char
// string would be read in the system's narrow encoding.
std::filesystem::path toPath(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t *>(utf8.constData()), static_cast<std::size_t>(utf8.size())));
}

QString fromPath(const std::filesystem::path &path)
{
    const std::u8string utf8 = path.u8string();
    return QString::fromUtf8(reinterpret_cast<const char *>(utf8.data()), static_cast<qsizetype>(utf8.size()));
}

// Call it only from a catch block: the bare throw raises the current exception again to learn its
// type, and with none being handled it would terminate the program.
QString currentErrorText()
{
    try {
        throw;
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return u"an exception of unknown type"_s;
    }
}

// Entry names in the file system's own order; throws on a folder that cannot be listed.
QStringList listFolder(const QString &directory)
{
    QStringList names;
    std::error_code error;
    std::filesystem::directory_iterator it(toPath(directory), error);
    const std::filesystem::directory_iterator end;
    while (!error && it != end) {
        names.append(fromPath(it->path().filename()));
        // This form reports through error instead of throwing; a failure ends the loop and is
        // raised once below, dropping the names gathered so far.
        it.increment(error);
    }
    if (error)
        throw std::runtime_error(
            u"cannot list %1: %2"_s.arg(directory, QString::fromLocal8Bit(error.message())).toStdString());
    return names;
}

// The classes a module offers, ascending by name; throws when the module cannot be
// loaded or examined.
std::vector<PluginClass> examineModule(const QString &file)
{
    // Never unloaded: plugin objects and their code stay for the life of the process.
    QLibrary library(file);
    // Resolves all symbols at load time, so a module that lacks one is refused here rather than
    // failing in the middle of a plugin's call.
    library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!library.load())
        throw std::runtime_error(library.errorString().toStdString());
    using Entry = const PluginClassList *(*)();
    const auto entry = reinterpret_cast<Entry>(library.resolve(ORBALIN_PLUGIN_ENTRY_NAME));
    if (!entry)
        throw std::runtime_error(
            u"%1 offers no %2()"_s.arg(file, QLatin1StringView(ORBALIN_PLUGIN_ENTRY_NAME)).toStdString());
    const PluginClassList *list = entry();
    if (!list || (list->count > 0 && !list->classes))
        throw std::runtime_error(u"%1 returned no class list"_s.arg(file).toStdString());
    // Must come before the array is copied, since another version may lay out PluginClass
    // differently.
    if (list->apiVersion != PluginClassList::currentApiVersion)
        throw std::runtime_error(u"%1 was built for plugin interface %2, this program has %3"_s.arg(file)
                                     .arg(list->apiVersion)
                                     .arg(PluginClassList::currentApiVersion)
                                     .toStdString());
    std::vector<PluginClass> classes(list->classes, list->classes + list->count);
    for (const PluginClass &offered : classes) {
        // The sort below builds a std::string_view from each name, which is undefined for a null
        // pointer.
        if (!offered.name)
            throw std::runtime_error(u"%1 offers a class without a name"_s.arg(file).toStdString());
    }
    // Code-point order, as names are UTF-8.
    std::stable_sort(classes.begin(), classes.end(), [](const PluginClass &a, const PluginClass &b) {
        // Compares bytes, so capitals come first: "Zeta" (0x5A) sorts before "alpha" (0x61).
        return std::string_view(a.name) < std::string_view(b.name);
    });
    return classes;
}

void loadPluginClass(const PluginClass &offered, QWidget *mainWindow)
{
    // Declared outside the try so that the handler can tell a factory that made nothing (null)
    // from an object whose load() threw and has to be kept.
    PluginBase *plugin = nullptr;
    try {
        if (!offered.create)
            throw std::runtime_error("no factory");
        plugin = offered.create(mainWindow);
        if (!plugin)
            throw std::runtime_error("the factory made no object");
        plugin->load();
        SPDLOG_INFO("Loaded plugin: {}", plugin->name);
        // Appended only after load() has returned, so a plugin does not find itself in the list
        // during its own load().
        plugins.append(plugin);
    } catch (...) {
        SPDLOG_ERROR("Error loading plugin {}: {}", offered.name, currentErrorText());
        if (plugin)
            failedPlugins.append(plugin);
    }
}

} // namespace

QString pluginModuleSuffix()
{
#if defined(Q_OS_WIN)
    return u".dll"_s;
#elif defined(Q_OS_MACOS)
    return u".dylib"_s;
#else
    return u".so"_s;
#endif
}

void loadPlugins(QWidget *mainWindow, const QString &directory)
{
    try {
        const QString suffix = pluginModuleSuffix();
        for (const QString &entry : listFolder(directory)) {
            if (!entry.endsWith(suffix, Qt::CaseSensitive))
                continue;
            const QString file = directory + u'/' + entry;
            for (const PluginClass &offered : examineModule(file))
                loadPluginClass(offered, mainWindow);
        }
    } catch (...) {
        SPDLOG_ERROR("Error loading plugins: {}", currentErrorText());
    }
}
