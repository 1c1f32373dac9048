#include "app/common/config.h"
#include "app/common/download_task.h"
#include "app/common/logger.h"
#include "app/common/methods.h"
#include "app/common/proxy_validator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

#include <csignal>
#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

volatile std::sig_atomic_t receivedSignal = 0;

void onSignal(int number)
{
    receivedSignal = number;
}

void printError(const QString &text)
{
    std::fprintf(stderr, "orbalin-cli: %s\n", text.toLocal8Bit().constData());
}

QString durationText(qint64 seconds)
{
    if (seconds < 0)
        return u"--:--"_s;
    const auto two = [](qint64 value) { return QString::number(value).rightJustified(2, u'0'); };
    if (seconds >= 3600)
        return QString::number(seconds / 3600) + u':' + two(seconds / 60 % 60) + u':' + two(seconds % 60);
    return two(seconds / 60) + u':' + two(seconds % 60);
}

// Progress from the reports: bytes, speed over the last report, remaining time and ranges.
class ProgressPrinter
{
public:
    ProgressPrinter(bool quiet, bool terminal) : m_quiet(quiet), m_terminal(terminal) { m_clock.start(); }

    void onReport(const WorkerInfoList &workers, qint64 fileSize)
    {
        quint64 done = 0;
        for (const WorkerInfo &worker : workers)
            done += worker.process - worker.start + (worker.process == worker.end ? 1 : 0);
        const qint64 now = m_clock.elapsed();
        if (m_lastTime >= 0 && now > m_lastTime)
            m_speed = double(done - std::min(done, m_lastDone)) * 1000.0 / double(now - m_lastTime);
        m_lastTime = now;
        m_lastDone = done;
        if (m_quiet)
            return;
        if (!m_terminal && now - m_lastPrinted < 5000 && m_lastPrinted >= 0)
            return;
        m_lastPrinted = now;
        const QString total = fileSize > 0 ? getReadableSize(double(fileSize)) : u"?"_s;
        const qint64 left = fileSize > 0 && m_speed > 0 ? qint64((double(fileSize) - double(done)) / m_speed) : -1;
        const QString line = u"%1 / %2  %3/s  ETA %4  %5 ranges"_s.arg(getReadableSize(double(done)), total,
                                                                          getReadableSize(m_speed), durationText(left))
                                 .arg(workers.size());
        if (m_terminal)
            std::fprintf(stderr, "\r\033[K%s", line.toLocal8Bit().constData());
        else
            std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        std::fflush(stderr);
    }

    void endLine()
    {
        if (!m_quiet && m_terminal && m_lastPrinted >= 0)
            std::fprintf(stderr, "\n");
    }

private:
    bool m_quiet;
    bool m_terminal;
    QElapsedTimer m_clock;
    qint64 m_lastTime = -1;
    qint64 m_lastPrinted = -1;
    quint64 m_lastDone = 0;
    double m_speed = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"orbalin-cli"_s);
    QCoreApplication::setApplicationVersion(VERSION);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Downloads URL in parallel byte ranges, the way Orbalin does.\n"
        "A \"NAME.obl\" progress file beside the download lets the same command resume after an interruption;\n"
        "it is deleted when the file is complete.\n\n"
        "Exit status: 0 when the file is complete; 1 on a failure (probe, file, tries exhausted);\n"
        "2 on a bad option; 130 after SIGINT and 143 after SIGTERM (the partial file and its progress file stay).\n"
        "Progress goes to standard error: a live line on a terminal, otherwise a line every few seconds."_s);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(u"URL"_s, u"The http or https link to download."_s);
    const QCommandLineOption dirOption({u"d"_s, u"dir"_s},
                                       u"Download folder (default: the current folder; created if missing, one level)."_s,
                                       u"FOLDER"_s, QDir::currentPath());
    const QCommandLineOption blocksOption({u"n"_s, u"blocks"_s}, u"Number of byte ranges for a new download, 1..256."_s,
                                          u"N"_s, u"32"_s);
    const QCommandLineOption outputOption({u"o"_s, u"output"_s},
                                          u"File name to use instead of the one the link probe derives."_s, u"NAME"_s);
    const QCommandLineOption proxyOption(u"proxy"_s, u"Off | Auto | scheme://a.b.c.d:port (scheme socks5, http or https)."_s,
                                         u"VALUE"_s, u"Auto"_s);
    const QCommandLineOption reassignOption(u"reassign-mib"_s, u"Re-split threshold in MiB, 1..100."_s, u"N"_s, u"15"_s);
    const QCommandLineOption triesOption(u"max-tries"_s,
                                         u"Give up after N failed attempts in a row of one range (0 = retry forever every 5 s)."_s,
                                         u"N"_s, u"0"_s);
    const QCommandLineOption quietOption({u"q"_s, u"quiet"_s}, u"Print nothing but errors."_s);
    parser.addOptions({dirOption, blocksOption, outputOption, proxyOption, reassignOption, triesOption, quietOption});

    if (!parser.parse(QCoreApplication::arguments())) {
        printError(parser.errorText());
        return 2;
    }
    if (parser.isSet(u"help"_s))
        parser.showHelp(0);
    if (parser.isSet(u"version"_s))
        parser.showVersion();

    auto integer = [&](const QCommandLineOption &option, int low, int high, int *out) {
        bool ok = false;
        *out = parser.value(option).toInt(&ok);
        if (!ok || *out < low || *out > high) {
            printError(u"--%1 must be a whole number from %2 to %3"_s.arg(option.names().constLast()).arg(low).arg(high));
            return false;
        }
        return true;
    };
    int blocks = 0, reassign = 0, tries = 0;
    if (!integer(blocksOption, 1, 256, &blocks) || !integer(reassignOption, 1, 100, &reassign)
        || !integer(triesOption, 0, 1000000, &tries))
        return 2;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1) {
        printError(u"exactly one URL expected (see --help)"_s);
        return 2;
    }
    const QString url = positional.first();
    const QString scheme = QUrl(url).scheme().toLower();
    if (scheme != u"http"_s && scheme != u"https"_s) {
        printError(u"only http and https links are supported: %1"_s.arg(url));
        return 2;
    }
    const QString proxy = parser.value(proxyOption);
    if (!ProxyValidator().validate(proxy)) {
        printError(u"--proxy must be Off, Auto or scheme://a.b.c.d:port, not \"%1\""_s.arg(proxy));
        return 2;
    }
    std::optional<QString> name;
    if (parser.isSet(outputOption)) {
        name = parser.value(outputOption);
        if (safeFileName(*name) != *name) {
            printError(u"--output must be a plain file name, not \"%1\""_s.arg(*name));
            return 2;
        }
    }
    const QString folder = QDir::fromNativeSeparators(QFileInfo(parser.value(dirOption)).absoluteFilePath());
    const bool quiet = parser.isSet(quietOption);

    // Engine log lines go to standard error only when asked for.
    spdlog::set_level(qEnvironmentVariableIsSet("ORBALIN_CLI_LOG") ? spdlog::level::debug : spdlog::level::off);

    cfg.set(cfg.proxyServer, proxy, false);
    cfg.set(cfg.maxReassignSize, reassign, false);
    resolveDefaultProxy();

    DownloadTask task(url, blocks, folder, name);
    task.setMaxTries(tries);
    ProgressPrinter printer(quiet, isatty(fileno(stderr)) != 0);

    QObject::connect(&task, &DownloadTask::workerInfoChange, &app, [&](const WorkerInfoList &workers) {
        printer.onReport(workers, task.fileSize());
    });
    int exitCode = 1;
    QObject::connect(&task, &QThread::finished, &app, [&] {
        printer.endLine();
        if (receivedSignal != 0) {
            exitCode = 128 + int(receivedSignal);
        } else if (task.isCompleted()) {
            exitCode = 0;
            if (!quiet)
                std::printf("%s\n", QDir(task.filePath()).filePath(task.fileName()).toLocal8Bit().constData());
        } else {
            printError(task.lastError().isEmpty() ? u"the download ended without completing"_s : task.lastError());
        }
        QCoreApplication::exit(exitCode);
    });

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    QTimer signalCheck;
    QObject::connect(&signalCheck, &QTimer::timeout, &app, [&] {
        if (receivedSignal != 0 && !task.isStop())
            task.stop(); // the thread then ends and `finished` sets the exit code
    });
    signalCheck.start(100);

    task.start();
    app.exec();
    task.stop();
    task.wait();
    return exitCode;
}
