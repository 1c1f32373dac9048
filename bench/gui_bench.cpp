// The window's load figures, measured in-process on the offscreen platform:
//   orbalin-gui-bench startup [records ranges] the task list restored from a record file of
//                                             finished tasks: when the window shows, when every
//                                             card is built and painted, resident memory
//   orbalin-gui-bench progress [tasks ranges] working tasks on a local server: CPU time of the
//                                             GUI thread per second, and how late a 16 ms timer
//                                             fires (the window's responsiveness)
//   orbalin-gui-bench pauseall [tasks ranges] working tasks on a local server paused at once:
//                                             how long "pause all" holds the event loop, and when
//                                             the last task has ended
// Prints one markdown table per figure; bench/gui.sh builds and runs them all.
#include "core/settings/config.h"
#include "core/tasks/signal_bus.h"
#include "core/tasks/task_list.h"
#include "core/tasks/task_record.h"
#include "core/tasks/task_record_file.h"
#include "gui/cards/task_card.h"
#include "gui/pages/task_interface.h"
#include "gui/window/main_window.h"
#include "kit/style_sheet_manager.h"
#include "test_http_server.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <spdlog/spdlog.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void row(const char *what, double value, const char *unit, const char *target)
{
    std::printf("| %s | %.1f %s | %s |\n", what, value, unit, target);
}

// Resident memory of this process, from /proc.
double residentMiB()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// Many tasks of many ranges hold two descriptors per connection in this one process.
void raiseFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Working tasks on a local server whose every connection is held to 64 KiB/s, so that
// they stay at work for the whole measurement.
struct WorkingTasks
{
    TestHttpServer server;
    QTemporaryDir app, downloads;
    std::unique_ptr<MainWindow> window;

    bool start(int tasks, int ranges)
    {
        if (!server.start())
            return false;
        const qsizetype size = qsizetype(ranges) * 64 * 1024 * 20;
        const QByteArray data(size, 'd');
        cfg.appPath = app.path();
        cfg.set(cfg.checkUpdateAtStartUp, false, false);
        window = std::make_unique<MainWindow>();
        for (int i = 0; i < tasks; ++i) {
            const QString path = u"/task-%1.bin"_s.arg(i);
            server.addFile(path, data, {.throttle = 64 * 1024});
            Q_EMIT signalBus.addTaskSignal(server.url(path).toString(), downloads.path(), ranges, QString(),
                                           u"working"_s, false);
        }
        return true;
    }

    int working() const
    {
        int count = 0;
        for (TaskCard *card : window->taskInterface->cards())
            count += card->item()->status() == DownloadItem::Status::Working && card->lastProcess() > 0 ? 1 : 0;
        return count;
    }

    // Ends every task before the window goes, without waiting on the GUI thread.
    void stop()
    {
        QEventLoop loop;
        QObject::connect(window->taskList, &TaskList::allStopped, &loop, &QEventLoop::quit);
        window->taskList->stopAll();
        loop.exec();
    }
};

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Notes when the main window is first shown, and when its task list makes its first item.
class ShowWatch : public QObject
{
public:
    explicit ShowWatch(QElapsedTimer &clock) : m_clock(clock) {}
    qint64 shownAt = -1;
    qint64 firstItemAt = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = qobject_cast<MainWindow *>(watched);
        if (shownAt < 0 && event->type() == QEvent::Show && window) {
            shownAt = m_clock.elapsed();
            connect(window->taskList, &TaskList::itemAdded, this, [this] {
                if (firstItemAt < 0)
                    firstItemAt = m_clock.elapsed();
            });
        }
        return false;
    }

private:
    QElapsedTimer &m_clock;
};

int startup(int records, int ranges)
{
    QTemporaryDir app, downloads;
    cfg.appPath = app.path();
    cfg.set(cfg.checkUpdateAtStartUp, false, false);
    TaskRecordFile file(app.filePath(u"Orbalin 记录文件"_s));
    for (int i = 0; i < records; ++i) {
        const QString name = u"file-%1.bin"_s.arg(i);
        QFile data(downloads.filePath(name));
        if (!data.open(QIODevice::WriteOnly) || data.write("x", 1) != 1)
            return 1;
        file.append({u"http://127.0.0.1:1/"_s + name, name, downloads.path(), ranges, u"finished"_s});
    }

    QElapsedTimer clock;
    ShowWatch watch(clock);

    qApp->installEventFilter(&watch);
    clock.start();
    const double cpuStart = threadCpuMs();
    MainWindow window;
    const qint64 built = clock.elapsed();
    const double builtCpu = threadCpuMs() - cpuStart;
    const auto cards = window.taskInterface->cards().size();
    qApp->removeEventFilter(&watch);
    // What the user waits for after that: the list laid out and the window painted.
    QCoreApplication::sendPostedEvents();
    window.repaint();
    const qint64 painted = clock.elapsed();
    const double paintedCpu = threadCpuMs() - cpuStart;
    const double resident = residentMiB();

    std::printf("\n### %d finished records of %d ranges at start\n\n| measure | value | target |\n|---|---|---|\n",
                records, ranges);
    row("window shown", double(watch.shownAt), "ms", "before the first card");
    row("first card requested", double(watch.firstItemAt), "ms", "after the window shows");
    row("all cards built", double(built), "ms", "<= 1000 ms");
    row("list laid out and painted", double(painted), "ms", "<= 1300 ms");
    // On a busy machine the wall times above include waiting for a core; these do not.
    row("GUI thread CPU until built", builtCpu, "ms", "");
    row("GUI thread CPU until painted", paintedCpu, "ms", "");
    row("resident memory", resident, "MiB", "<= 120 MiB");
    std::printf("\ncards built: %lld of %d\n", qlonglong(cards), records);
    const bool met = built <= 1000 && painted <= 1300 && resident <= 120;
    return cards == records && watch.shownAt >= 0 && watch.shownAt <= watch.firstItemAt && met ? 0 : 2;
}

int progress(int tasks, int ranges)
{
    WorkingTasks bed;
    if (!bed.start(tasks, ranges))
        return 1;

    std::vector<double> lateness;
    QElapsedTimer tick;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(16);
    QObject::connect(&probe, &QTimer::timeout, &probe, [&] {
        if (tick.isValid())
            lateness.push_back(std::max(0.0, double(tick.nsecsElapsed()) / 1e6 - 16.0));
        tick.restart();
    });

    // Let every task finish probing and open its ranges, then measure.
    spin(4000);
    const double cpuBefore = threadCpuMs();
    QElapsedTimer wall;
    wall.start();
    probe.start();
    spin(10000);
    probe.stop();
    const double cpu = threadCpuMs() - cpuBefore;
    const double elapsed = double(wall.elapsed());

    const int working = bed.working();
    std::sort(lateness.begin(), lateness.end());
    const double p99 = lateness.empty() ? 0 : lateness[lateness.size() * 99 / 100];
    const double worst = lateness.empty() ? 0 : lateness.back();

    std::printf("\n### %d working tasks of %d ranges\n\n| measure | value | target |\n|---|---|---|\n", tasks, ranges);
    row("GUI thread CPU", cpu / elapsed * 100.0, "% of one core", "< 5 %");
    row("16 ms timer, 99th percentile late by", p99, "ms", "responsive");
    row("16 ms timer, worst late by", worst, "ms", "responsive");
    std::printf("\ntasks still working during the window: %d of %d\n", working, tasks);
    bed.stop();
    return working == tasks && cpu / elapsed < 0.05 ? 0 : 2;
}

int pauseAll(int tasks, int ranges)
{
    WorkingTasks bed;
    if (!bed.start(tasks, ranges))
        return 1;
    // Every task transferring: each has reported progress.
    QElapsedTimer waited;
    waited.start();
    while (bed.working() < tasks && waited.elapsed() < 60000)
        spin(100);
    const int working = bed.working();

    TaskInterface *page = bed.window->taskInterface;
    int stopping = 0;
    QElapsedTimer clock;
    clock.start();
    page->allPauseTasks();
    const double held = double(clock.nsecsElapsed()) / 1e6;
    for (TaskCard *card : page->cards())
        stopping += card->item()->isStopping() ? 1 : 0;
    while (std::any_of(page->cards().cbegin(), page->cards().cend(),
                       [](TaskCard *card) { return card->item()->isStopping(); })
           && clock.elapsed() < 60000)
        spin(10);
    const double ended = double(clock.nsecsElapsed()) / 1e6;
    int paused = 0;
    for (TaskCard *card : page->cards())
        paused += card->item()->status() == DownloadItem::Status::Paused && card->infoLabel->text() == u"任务已经暂停"_s
                      ? 1
                      : 0;

    std::printf(
        "\n### \"pause all\" over %d working tasks of %d ranges\n\n| measure | value | target |\n|---|---|---|\n",
        tasks, ranges);
    row("event loop held by pause all", held, "ms", "<= 100 ms");
    row("last task ended after", ended, "ms", "");
    std::printf("\ntasks working before: %d of %d; still ending when pause all returned: %d; paused at the end: %d\n",
                working, tasks, stopping, paused);
    bed.stop();
    return working == tasks && paused == tasks && held <= 100 ? 0 : 2;
}

} // namespace

int main(int argc, char *argv[])
{
    raiseFileLimit();
    QApplication app(argc, argv);
    StyleSheetManager::instance().applyApplicationLook();
    spdlog::set_level(spdlog::level::warn); // the tasks' probe lines would bury the tables
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    if (mode == u"startup"_s)
        return startup(args.value(2, u"1000"_s).toInt(), args.value(3, u"32"_s).toInt());
    if (mode == u"progress"_s)
        return progress(args.value(2, u"20"_s).toInt(), args.value(3, u"32"_s).toInt());
    if (mode == u"pauseall"_s)
        return pauseAll(args.value(2, u"100"_s).toInt(), args.value(3, u"4"_s).toInt());
    std::fprintf(
        stderr,
        "usage: orbalin-gui-bench startup [records ranges] | progress [tasks ranges] | pauseall [tasks ranges]\n");
    return 64;
}
