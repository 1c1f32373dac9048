/*
 * Runs one download from the command line. The options are parsed and checked first, and a bad one
 * ends the program with status 2 before the task exists. The task then runs on its own thread and
 * reports through signals handled on the main event loop, where they feed the progress printer. A
 * timer on the same loop turns a caught SIGINT or SIGTERM into a stop request. When the thread
 * finishes, one handler picks the exit status and ends the loop.
 */
#include "cli/progress_printer.h"
#include "core/logging/logger.h"
#include "core/settings/config.h"
#include "core/settings/proxy_validator.h"
#include "engine/files/expected_digest.h"
#include "engine/net/curl_profile.h"
#include "engine/net/proxy_resolution.h"
#include "engine/probe/safe_file_name.h"
#include "engine/text/rate_text.h"
#include "engine/transfer/download_task.h"
#include "engine/transfer/rate_limiter.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <csignal>
#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
// The Windows C runtime has these two under names with an underscore; the aliases let the terminal
// check in main() be written once.
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// A signal handler may do little more than set a variable of this type, so it only stores the
// number and the timer in main() acts on it. 0 means that no signal has come.
volatile std::sig_atomic_t receivedSignal = 0;

void onSignal(int number)
{
    receivedSignal = number;
}

void printError(const QString &text)
{
    std::fprintf(stderr, "orbalin-cli: %s\n", text.toLocal8Bit().constData());
}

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
        "Failed attempts of a range are retried every 5 s (or when the server's Retry-After says);\n"
        "errors that retrying cannot mend end the download at once: no space left, a file that cannot\n"
        "be written, and 401, 403, 404 or 410 from the server after the link was probed.\n\n"
        "Exit status: 0 when the file is complete (also when a signal came after that); 1 on a failure\n"
        "(probe, file, permanent error, tries exhausted, a digest other than --checksum); 2 on a bad option; 130 after SIGINT and 143\n"
        "after SIGTERM (the partial file and its progress file stay, with the progress up to the signal).\n"
        "Progress goes to standard error: a live line on a terminal, otherwise a line every few seconds;\n"
        "the error of the latest failed attempt is shown there (with --quiet, each one once)."_s);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(u"URL"_s, u"The http or https link to download."_s);
    const QCommandLineOption dirOption(
        {u"d"_s, u"dir"_s}, u"Download folder (default: the current folder; created if missing, one level)."_s,
        u"FOLDER"_s, QDir::currentPath());
    const QCommandLineOption blocksOption({u"n"_s, u"blocks"_s}, u"Number of byte ranges for a new download, 1..256."_s,
                                          u"N"_s, u"32"_s);
    const QCommandLineOption outputOption({u"o"_s, u"output"_s},
                                          u"File name to use instead of the one the link probe derives."_s, u"NAME"_s);
    const QCommandLineOption proxyOption(
        u"proxy"_s,
        u"How requests go out (default: Auto). Off: direct. Auto: the system's proxy, which is the\n"
        "http_proxy variable (this lower-case name only) on Linux and macOS and the Internet Settings\n"
        "proxy on Windows; direct when there is none. scheme://a.b.c.d:port (scheme socks5, http or\n"
        "https): that proxy. No other variable (HTTPS_PROXY, ALL_PROXY, NO_PROXY…) changes the route."_s,
        u"VALUE"_s, u"Auto"_s);
    const QCommandLineOption reassignOption(u"reassign-mib"_s, u"Re-split threshold in MiB, 1..100."_s, u"N"_s,
                                            u"15"_s);
    const QCommandLineOption triesOption(
        u"max-tries"_s, u"Give up after N failed attempts in a row of one range (0 = retry forever every 5 s)."_s,
        u"N"_s, u"0"_s);
    const QCommandLineOption quietOption({u"q"_s, u"quiet"_s}, u"Print nothing but errors."_s);
    const QCommandLineOption limitOption(
        u"limit-rate"_s,
        u"Download at most RATE bytes a second over all ranges: 500K, 2M, 1.5M or plain bytes (default: no limit)."_s,
        u"RATE"_s);
    const QCommandLineOption caOption(
        u"cacert"_s,
        u"Trust the certificate authorities in FILE (PEM) instead of the system's, for a server with a\n"
        "private CA. Without it SSL_CERT_FILE and SSL_CERT_DIR are honoured. Certificates are always verified."_s,
        u"FILE"_s);
    const QCommandLineOption checksumOption(
        u"checksum"_s,
        u"The digest the downloaded file must have: sha-256=HEX, sha-1=HEX, sha-512=HEX or md5=HEX.\n"
        "It is computed while the bytes arrive; a file with another digest fails the download (exit 1)\n"
        "and stays where it is."_s,
        u"TYPE=HEX"_s);
    parser.addOptions({dirOption, blocksOption, outputOption, proxyOption, reassignOption, triesOption, quietOption,
                       limitOption, caOption, checksumOption});

    // parse() instead of process(), which would end the program with status 1 on a bad option. It
    // also leaves help and version to the two checks that follow; showHelp() and showVersion() end
    // the program themselves.
    if (!parser.parse(QCoreApplication::arguments())) {
        printError(parser.errorText());
        return 2;
    }
    if (parser.isSet(u"help"_s))
        parser.showHelp(0);
    if (parser.isSet(u"version"_s))
        parser.showVersion();

    // Reads a whole-number option into out and accepts it from low to high, both included. Text
    // that is no number is refused through ok, since its value of 0 would pass where 0 is allowed,
    // as for --max-tries. The last of the option's names is the long one, so the message says
    // --blocks and not --n.
    auto integer = [&](const QCommandLineOption &option, int low, int high, int *out) {
        bool ok = false;
        *out = parser.value(option).toInt(&ok);
        if (!ok || *out < low || *out > high) {
            printError(
                u"--%1 must be a whole number from %2 to %3"_s.arg(option.names().constLast()).arg(low).arg(high));
            return false;
        }
        return true;
    };
    int blocks = 0, reassign = 0, tries = 0;
    // The checks stop at the first failure, so one bad number gives one message.
    if (!integer(blocksOption, 1, 256, &blocks) || !integer(reassignOption, 1, 100, &reassign)
        || !integer(triesOption, 0, 1000000, &tries))
        return 2;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1) {
        printError(u"exactly one URL expected (see --help)"_s);
        return 2;
    }
    const QString url = positional.first();
    // A link typed without a scheme has an empty one and is refused here too.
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
    // Stays empty without --output, which leaves the name to the link probe.
    std::optional<QString> name;
    if (parser.isSet(outputOption)) {
        name = parser.value(outputOption);
        // A name that safeFileName() would change is refused, so the file is not saved under a
        // name the user did not type.
        if (safeFileName(*name) != *name) {
            printError(u"--output must be a plain file name, not \"%1\""_s.arg(*name));
            return 2;
        }
    }
    const QString folder = QDir::fromNativeSeparators(QFileInfo(parser.value(dirOption)).absoluteFilePath());
    const bool quiet = parser.isSet(quietOption);
    // No option gives 0, which means no limit; readable text gives its rate; unreadable text gives
    // an empty value, which is refused below.
    const std::optional<quint64> rate = parser.isSet(limitOption) ? parseRateText(parser.value(limitOption))
                                                                  : quint64(0);
    if (!rate) {
        printError(
            u"--limit-rate must be a rate such as 500K, 2M or 65536, not \"%1\""_s.arg(parser.value(limitOption)));
        return 2;
    }
    RateLimiter::shared().setRate(*rate);
    if (parser.isSet(caOption)) {
        const QString caFile = parser.value(caOption);
        // A folder fails isFile(), so only an existing file that can be read gets through.
        if (!QFileInfo(caFile).isFile() || !QFileInfo(caFile).isReadable()) {
            printError(u"--cacert must name a readable file of certificates, not \"%1\""_s.arg(caFile));
            return 2;
        }
        setTrustedCertificates(QFileInfo(caFile).absoluteFilePath());
    }

    // Empty means that no digest was asked for. Text that cannot be parsed also comes back empty,
    // but only inside the check below, where it ends the program.
    std::optional<ExpectedDigest> digest;
    if (parser.isSet(checksumOption)) {
        digest = ExpectedDigest::parse(parser.value(checksumOption));
        if (!digest) {
            printError(
                u"--checksum must be sha-256=HEX, sha-1=HEX, sha-512=HEX or md5=HEX with the digest's full length, not \"%1\""_s
                    .arg(parser.value(checksumOption)));
            return 2;
        }
    }

    // Engine log lines go to standard error only when asked for.
    spdlog::set_level(qEnvironmentVariableIsSet("ORBALIN_CLI_LOG") ? spdlog::level::debug : spdlog::level::off);

    DownloadOptions options;
    options.url = url;
    options.folder = folder;
    options.fileName = name;
    options.connections = blocks;
    options.proxy = proxyFromSetting(proxy);
    options.maxTries = tries;
    options.expectedDigest = digest;
    // From MiB to bytes: the default of 15 becomes 15728640.
    options.reassignThreshold = quint64(reassign) * 1048576;
    DownloadTask task(options);
    // The live line needs a terminal on standard error; when that is redirected, the printer
    // writes whole lines instead.
    ProgressPrinter printer(quiet, isatty(fileno(stderr)) != 0);

    // With app as the context object, signals emitted on the task's thread are delivered on the
    // main thread, so the printer is used from that thread alone and needs no lock.
    QObject::connect(&task, &DownloadTask::rangeProgressChanged, &app,
                     [&](const RangeProgressList &workers) { printer.onReport(workers, task.fileSize()); });
    // Only errors that will be retried are shown here. Once the task has failed for good, the
    // finished handler prints lastError(), and showing it here as well would report it twice.
    QObject::connect(&task, &DownloadTask::gotWrong, &app, [&](const TaskError &error) {
        if (!task.hasFailed())
            printer.onError(error.text);
    });
    QObject::connect(&task, &DownloadTask::remoteFileChanged, &app,
                     [&] { printer.notice(u"the file changed on the server, starting over"_s); });
    // Starts as a failure, so the branch below that prints an error can leave it unchanged.
    int exitCode = 1;
    QObject::connect(&task, &QThread::finished, &app, [&] {
        // Moves off the live line first, or the text printed next would be appended to it.
        printer.endLine();
        if (task.isCompleted()) {
            // A signal that came after the last byte changes nothing: the file is whole.
            exitCode = 0;
            // The path goes to standard output while progress and errors go to standard error, so
            // a script can capture the path alone.
            if (!quiet)
                std::printf("%s\n", QDir(task.filePath()).filePath(task.fileName()).toLocal8Bit().constData());
        } else if (receivedSignal != 0) {
            // The shell's convention of 128 plus the signal number: SIGINT is 2 and gives 130,
            // SIGTERM is 15 and gives 143. This is checked before the error text, so a stop by
            // signal is not reported as a failure.
            exitCode = 128 + int(receivedSignal);
        } else {
            printError(task.lastError().isEmpty() ? u"the download ended without completing"_s : task.lastError());
        }
        QCoreApplication::exit(exitCode);
    });

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
#ifdef SIGXFSZ
    // Past a file-size limit a write then fails with an error the task reports, instead of
    // the signal ending the process without a word.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    QTimer signalCheck;
    // Polls because the signal handler itself must not call into Qt. The isStop() check keeps
    // later ticks from asking again while the task winds down.
    QObject::connect(&signalCheck, &QTimer::timeout, &app, [&] {
        if (receivedSignal != 0 && !task.isStop())
            task.requestStop(); // the task saves its progress, then `finished` sets the exit code
    });
    signalCheck.start(100);

    // A task that ends before exec() is running is not missed: its finished signal waits in the
    // main thread's queue, so exit() is called from within the event loop and takes effect.
    task.start();
    app.exec();
    task.stop();
    // The finished signal is emitted shortly before the thread has really ended, and a QThread
    // object must not be destroyed while its thread runs. The wait must therefore come before
    // main() returns.
    task.wait();
    return exitCode;
}
