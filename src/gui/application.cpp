/*
 * Turns otherwise unhandled failures into log entries by two routes, both switched on by
 * installErrorHandler. An exception that escapes event delivery is caught in notify and logged,
 * and the event loop goes on. A fatal signal is logged by onFatalSignal and then ends the process.
 * Before installation, notify passes exceptions through.
 */
#include "gui/application.h"

#include "core/logging/logger.h"
#include "core/platform/install_layout.h"
#include "core/platform/stack_trace.h"

#include <csignal>
#include <exception>
#include <typeinfo>

using namespace Qt::StringLiterals;

namespace {

bool handlerInstalled = false;

const char *signalName(int number)
{
    switch (number) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGABRT:
        return "SIGABRT";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    default:
        return "signal";
    }
}

void onFatalSignal(int number)
{
    // Not async-signal-safe, but the process is dying anyway and the line is worth the risk.
    std::signal(number, SIG_DFL);
    LOG_UNHANDLED_ERROR(u"Signal"_s, QString::fromLatin1(signalName(number)));
    spdlog::default_logger()->flush();
    // The default action is back in place, so raising again ends the process with the original
    // signal as its cause.
    std::raise(number);
}

} // namespace

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    // Wayland shells find the installed desktop entry (name, icon) by this id.
    setDesktopFileName(desktopEntryId());
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    if (!handlerInstalled)
        return QApplication::notify(receiver, event);
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        logCurrentException();
        return false;
    }
}

void Application::installErrorHandler()
{
    handlerInstalled = true;
    for (int number : {SIGSEGV, SIGABRT, SIGFPE, SIGILL})
        std::signal(number, onFatalSignal);
}

bool Application::errorHandlerInstalled()
{
    return handlerInstalled;
}

void Application::logCurrentException()
{
    try {
        // Rethrows to sort the exception by type; call this from inside a catch block, since a
        // bare throw without an active exception ends in std::terminate.
        throw;
    } catch (const std::exception &error) {
        LOG_UNHANDLED_ERROR(demangledTypeName(typeid(error).name()), QString::fromUtf8(error.what()));
    } catch (...) {
        LOG_UNHANDLED_ERROR(u"UnknownException"_s, u"an exception of unknown type"_s);
    }
}
