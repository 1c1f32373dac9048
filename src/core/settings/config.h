#pragma once

#include "kit/config/config_item.h"
#include "kit/config/config_store.h"
#include "kit/config/options_config_item.h"
#include "kit/config/range_config_item.h"

#include <QString>

inline const QString VERSION = QStringLiteral("3.4.2");
inline const QString LATEST_EXTENSION_VERSION = QStringLiteral("1.0.6");
// The companion extension's ID, from the key it is signed with.
inline const QString EXTENSION_ID = QStringLiteral(ORBALIN_EXTENSION_ID);
inline constexpr int YEAR = 2024;
inline const QString AUTHOR = QStringLiteral(ORBALIN_AUTHOR);
inline const QString AUTHOR_URL = QStringLiteral(ORBALIN_AUTHOR_URL);
inline const QString FEEDBACK_URL = QStringLiteral(ORBALIN_FEEDBACK_URL);

// The program's settings. Items are set on the GUI thread only; any thread may read them.
class Config : public ConfigStore
{
    Q_OBJECT

public:
    explicit Config(QObject *parent = nullptr);

    RangeConfigItem maxReassignSize;
    ConfigItem downloadFolder;
    RangeConfigItem maxBlockNum;
    ConfigItem proxyServer;
    // Total download rate of all tasks in KiB/s; 0 leaves it unlimited.
    RangeConfigItem speedLimit;
    // Tasks downloading at once; those beyond wait their turn. 0 leaves it unlimited.
    RangeConfigItem maxConcurrentTasks;
    ConfigItem enableBrowserExtension;
    // IDs of other copies of the extension let in besides the built-in one (a store's copy).
    ConfigItem extraExtensionIds;
#ifdef Q_OS_WIN
    OptionsConfigItem backgroundEffect;
#endif
    OptionsConfigItem dpiScale;
    ConfigItem checkUpdateAtStartUp;
    ConfigItem autoRun;

    // Folder of the configuration, log and record files and the plugins; never stored.
    QString appPath = QStringLiteral("./");

    // The built-in extension ID and those of extraExtensionIds.
    QStringList extensionIds() const;
};

extern Config cfg;
