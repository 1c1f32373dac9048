/*
 * Defines the program's settings. Each item gets its group, name and default, together with
 * limits, a list of choices or a validator, and the constructor body then hands the items to the
 * store. The built-in extension id is merged with the configured extra ones on request, and the
 * global cfg object is created here.
 */
#include "core/settings/config.h"

#include "core/settings/extension_ids_validator.h"
#include "core/settings/proxy_validator.h"
#include "kit/config/bool_validator.h"
#include "kit/config/folder_validator.h"

#include <QDir>

using namespace Qt::StringLiterals;

Config::Config(QObject *parent)
    : ConfigStore(parent),
      maxReassignSize(u"Download"_s, u"MaxReassignSize"_s, 15, 1, 100),
      downloadFolder(u"Download"_s, u"DownloadFolder"_s, QDir::fromNativeSeparators(QDir::currentPath()),
                     std::make_shared<FolderValidator>()),
      maxBlockNum(u"Download"_s, u"MaxBlockNum"_s, 32, 1, 256),
      proxyServer(u"Download"_s, u"ProxyServer"_s, u"Auto"_s, std::make_shared<ProxyValidator>()),
      speedLimit(u"Download"_s, u"SpeedLimit"_s, 0, 0, 1048576),
      maxConcurrentTasks(u"Download"_s, u"MaxConcurrentTasks"_s, 0, 0, 64),
      enableBrowserExtension(u"Browser"_s, u"EnableBrowserExtension"_s, false, std::make_shared<BoolValidator>()),
      extraExtensionIds(u"Browser"_s, u"ExtraExtensionIds"_s, QStringList(), std::make_shared<ExtensionIdsValidator>()),
#ifdef Q_OS_WIN
      backgroundEffect(u"Personalization"_s, u"BackgroundEffect"_s, u"Mica"_s,
                       {u"Acrylic"_s, u"Mica"_s, u"MicaBlur"_s, u"MicaAlt"_s, u"Aero"_s}),
#endif
      dpiScale(u"Personalization"_s, u"DpiScale"_s, u"Auto"_s, {1, 1.25, 1.5, 1.75, 2, u"Auto"_s}, true),
      checkUpdateAtStartUp(u"Software"_s, u"CheckUpdateAtStartUp"_s, true, std::make_shared<BoolValidator>()),
      autoRun(u"Software"_s, u"AutoRun"_s, false, std::make_shared<BoolValidator>())
{
    // The loop deduces the list's type from its elements, which must all be ConfigItem *, hence
    // the casts. A new setting has to be added here too, or addItem() is not called for it.
    for (ConfigItem *item :
         {static_cast<ConfigItem *>(&maxReassignSize), &downloadFolder, static_cast<ConfigItem *>(&maxBlockNum),
          &proxyServer, static_cast<ConfigItem *>(&speedLimit), static_cast<ConfigItem *>(&maxConcurrentTasks),
          &enableBrowserExtension, &extraExtensionIds,
#ifdef Q_OS_WIN
          static_cast<ConfigItem *>(&backgroundEffect),
#endif
          static_cast<ConfigItem *>(&dpiScale), &checkUpdateAtStartUp, &autoRun})
        addItem(*item);
}

QStringList Config::extensionIds() const
{
    QStringList ids{EXTENSION_ID};
    // The built-in id stays first and duplicates are dropped: extras A, A and EXTENSION_ID add
    // just A.
    for (const QString &id : extraExtensionIds.value().toStringList()) {
        if (!ids.contains(id))
            ids.append(id);
    }
    return ids;
}

// Constructed as a global, normally before main(), so the constructor cannot count on an
// application object or on other source files' globals.
Config cfg;
