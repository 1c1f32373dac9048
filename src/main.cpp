/*
 * Starts the program in one of two modes: as the browser's pairing host, which answers and exits
 * without a window, or as the desktop application. The application start depends on its order: the
 * settings are loaded first because the zoom must be set before the application object exists,
 * then the single-instance check runs, then logging, theme and look are set up, and the window and
 * its plugins come last. Exceptions that leave this sequence end up in main.
 */
#include "core/browser/native_messaging_host.h"
#include "core/logging/logger.h"
#include "core/platform/executable_path.h"
#include "core/platform/install_layout.h"
#include "core/platform/native_host_registration.h"
#include "core/platform/single_instance_guard.h"
#include "core/plugins/plugin_loader.h"
#include "core/settings/config.h"
#include "core/settings/speed_limit_setting.h"
#include "engine/net/proxy_resolution.h"
#include "engine/net/request_profile.h"
#include "engine/net/response_headers.h"
#include "engine/probe/file_name_methods.h"
#include "engine/probe/link_probe.h"
#include "engine/probe/safe_file_name.h"
#include "engine/text/readable_size.h"
#include "gui/application.h"
#include "gui/startup.h"
#include "gui/window/main_window.h"
#include "kit/platform/accent_color.h"
#include "kit/platform/system_theme.h"
#include "kit/style_sheet_manager.h"
#include "kit/theme.h"

#include <QDir>
#include <QSystemTrayIcon>

#include <chrono>

using namespace Qt::StringLiterals;

namespace {

// Without a colour from the system the theme colour stays as it is. On Linux the colour is read
// only in a KDE session, since it comes from KDE's own settings file.
void applyAccentColor()
{
#ifdef Q_OS_LINUX
    if (!qEnvironmentVariableIsSet("KDE_SESSION_UID"))
        return;
    if (const std::optional<QColor> color = kdeAccentColor(kdeglobalsPath()))
        setThemeColor(*color);
#else
    if (const std::optional<QColor> color = systemAccentColor())
        setThemeColor(*color);
#endif
}

int run(int argc, char **argv)
{
    // The browser starting the pairing host: no window, nothing else on standard output.
    QStringList arguments;
    // There is no application object yet, so the arguments are taken from argv instead of
    // QCoreApplication::arguments().
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (NativeMessagingHost::isInvocation(arguments)) {
        QCoreApplication::setApplicationName(u"Orbalin"_s);
        return NativeMessagingHost::run(arguments);
    }
    const bool debug = startup::hasFlag(argc, argv, "--debug");

    // Also names the per-user data folder that an installed copy keeps its files in.
    QCoreApplication::setApplicationName(u"Orbalin"_s);
    // With --debug the program works in the current directory, and it leaves out the computed
    // download folder and the error handler.
    cfg.appPath = debug ? u"./"_s : chooseProgramFolder(executableFolder(), userDataFolder());
    // Set before the load, so the default is in place when the settings file is read.
    if (!debug)
        cfg.downloadFolder.setDefaultValue(defaultDownloadFolder(cfg.appPath, userDataFolder()));
    cfg.load(cfg.appPath + u"/Orbalin 配置文件.json"_s);
    if (!debug)
        Application::installErrorHandler();

    // Qt reads its scaling variables when the application object is created, so a later call would
    // have no effect on this run.
    startup::applyZoom(cfg.get(cfg.dpiScale));

    Application app(argc, argv);

    SingleInstanceGuard guard(u"Orbalin"_s);
    // A second start asks the running instance to show itself and leaves here, before it opens the
    // log file, registers the pairing host or builds a window.
    if (!guard.acquire()) {
        guard.activateRunningInstance();
        return -1;
    }
    // Only the tray's "退出程序" (or closing where there is no tray) ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    followSpeedLimitSetting();

    // A log file that cannot be opened is reported but does not stop the start.
    try {
        logger::openLogFile(cfg.appPath + u"/Orbalin 运行日志.log"_s);
    } catch (const spdlog::spdlog_ex &error) {
        SPDLOG_ERROR("{}", error.what());
    }
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    SPDLOG_INFO("Orbalin is launched at {}", std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
    SPDLOG_INFO("Program folder: {}", QDir(cfg.appPath).absolutePath());
    // The settings were loaded before the log was open, so their problems were kept and are
    // written only now.
    for (const QString &problem : cfg.loadProblems())
        SPDLOG_WARN("{}", problem);
    if (const QString zoom = startup::zoomText(cfg.get(cfg.dpiScale)); !zoom.isEmpty())
        SPDLOG_DEBUG("Interface zoom: QT_ENABLE_HIGHDPI_SCALING={}, QT_SCALE_FACTOR={}",
                     qgetenv("QT_ENABLE_HIGHDPI_SCALING"), qgetenv("QT_SCALE_FACTOR"));
    QObject::connect(&cfg, &ConfigStore::saveFailed, &app, [](const QString &error) { SPDLOG_ERROR("{}", error); });

    logger::redirectQtMessages();

    // Theme and accent colour are set before the look is applied and the window is built, so the
    // widgets start with the right colours.
    setTheme(systemIsDark() ? Theme::Dark : Theme::Light, &cfg);
    applyAccentColor();
    StyleSheetManager::instance().applyApplicationLook();

    // The browsers start this program to hand the extension the pairing secret (the window makes
    // it on the first start).
    for (const QString &failure :
         NativeHostRegistration::registerHost(QCoreApplication::applicationFilePath(), cfg.appPath, EXTENSION_ID))
        SPDLOG_WARN("Cannot register the browser pairing host: {}", failure);

    // Declared after the application and the guard, so it is destroyed before them when run
    // returns; widgets must not outlive the application object.
    MainWindow window;
    QObject::connect(&guard, &SingleInstanceGuard::activationRequested, &window, &MainWindow::bringToFront);
    for (const QString &folder : pluginFolders(cfg.appPath, executableFolder()))
        loadPlugins(&window, folder);

    if (startup::hasFlag(argc, argv, "--silence")) {
        // Without a tray a hidden window could never be reached again.
        if (QSystemTrayIcon::isSystemTrayAvailable())
            window.hide();
        else
            SPDLOG_INFO("No system tray: the window stays shown despite --silence");
    }

    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    try {
        return run(argc, argv);
    } catch (...) {
        // Without the error handler, as with --debug or for a failure before it was installed, the
        // exception goes on and ends the process in the usual way. Otherwise it is logged inside
        // this catch block, where it is still the current exception, and the exit code is 1.
        if (!Application::errorHandlerInstalled())
            throw;
        Application::logCurrentException();
        return 1;
    }
}
