#pragma once

#include "kit/config/config_item.h"
#include "kit/config/config_store.h"
#include "kit/config/options_config_item.h"
#include "kit/config/range_config_item.h"

#include <QString>

inline const QString VERSION = QStringLiteral("3.4.2");
inline const QString LATEST_EXTENSION_VERSION = QStringLiteral("1.0.4");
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
#ifdef Q_OS_WIN
    OptionsConfigItem backgroundEffect;
#endif
    OptionsConfigItem dpiScale;
    ConfigItem checkUpdateAtStartUp;
    ConfigItem autoRun;

    // Folder of the configuration, log and record files and the plugins; never stored.
    QString appPath = QStringLiteral("./");
};

extern Config cfg;
