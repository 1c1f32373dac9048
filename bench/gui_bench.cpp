// The window's two load figures, measured in-process on the offscreen platform:
//   orbalin-gui-bench startup [records ranges] the task list restored from a record file of
//                                             finished tasks: when the window shows, when every
//                                             card is built
//   orbalin-gui-bench progress [tasks ranges] working tasks on a local server: CPU time of the
//                                             GUI thread per second, and how late a 16 ms timer
//                                             fires (the window's responsiveness)
// Prints one markdown table; bench/gui.sh builds and runs both.
#include "app/common/config.h"
#include "app/common/signal_bus.h"
#include "app/common/task_record.h"
#include "app/common/task_record_file.h"
#include "app/components/custom_tray.h"
#include "app/components/task_card.h"
#include "app/view/main_window.h"
#include "app/view/task_interface.h"
#include "kit/style_sheet_manager.h"
#include "test_http_server.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <spdlog/spdlog.h>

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

// Notes when the main window is first shown.
class ShowWatch : public QObject
{
public:
    explicit ShowWatch(QElapsedTimer &clock) : m_clock(clock) {}
    qint64 shownAt = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (shownAt < 0 && event->type() == QEvent::Show && qobject_cast<MainWindow *>(watched))
            shownAt = m_clock.elapsed();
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
    qint64 firstRequest = -1;
    QObject::connect(&signalBus, &SignalBus::addTaskSignal, &watch, [&] {
        if (firstRequest < 0)
            firstRequest = clock.elapsed();
    });
    clock.start();
    MainWindow window;
    const qint64 built = clock.elapsed();
    const auto cards = window.taskInterface->cards().size();
    qApp->removeEventFilter(&watch);
    // What the user waits for after that: the list laid out and the window painted.
    QCoreApplication::sendPostedEvents();
    window.repaint();
    const qint64 painted = clock.elapsed();

    std::printf("\n### %d finished records of %d ranges at start\n\n| measure | value | target |\n|---|---|---|\n",
                records, ranges);
    row("window shown", double(watch.shownAt), "ms", "before the first card");
    row("first card requested", double(firstRequest), "ms", "after the window shows");
    row("all cards built", double(built), "ms", "<= 2000 ms");
    row("list laid out and painted", double(painted), "ms", "");
    std::printf("\ncards built: %lld of %d\n", qlonglong(cards), records);
    return cards == records && watch.shownAt >= 0 && watch.shownAt <= firstRequest && built <= 2000 ? 0 : 2;
}

int progress(int tasks, int ranges)
{
    TestHttpServer server;
    if (!server.start())
        return 1;
    // Each connection held to 64 KiB/s: the tasks stay at work for the whole window.
    const qsizetype size = qsizetype(ranges) * 64 * 1024 * 20;
    const QByteArray data(size, 'd');
    QTemporaryDir app, downloads;
    cfg.appPath = app.path();
    cfg.set(cfg.checkUpdateAtStartUp, false, false);
    MainWindow window;
    for (int i = 0; i < tasks; ++i) {
        const QString path = u"/task-%1.bin"_s.arg(i);
        server.addFile(path, data, {.throttle = 64 * 1024});
        Q_EMIT signalBus.addTaskSignal(server.url(path).toString(), downloads.path(), ranges, QString(),
                                       u"working"_s, false);
    }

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
    QEventLoop loop;
    QTimer::singleShot(4000, &loop, &QEventLoop::quit);
    loop.exec();
    const double cpuBefore = threadCpuMs();
    QElapsedTimer wall;
    wall.start();
    probe.start();
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    probe.stop();
    const double cpu = threadCpuMs() - cpuBefore;
    const double elapsed = double(wall.elapsed());

    int working = 0;
    for (TaskCard *card : window.taskInterface->cards())
        working += card->status() == u"working"_s ? 1 : 0;
    std::sort(lateness.begin(), lateness.end());
    const double p99 = lateness.empty() ? 0 : lateness[lateness.size() * 99 / 100];
    const double worst = lateness.empty() ? 0 : lateness.back();

    std::printf("\n### %d working tasks of %d ranges\n\n| measure | value | target |\n|---|---|---|\n", tasks,
                ranges);
    row("GUI thread CPU", cpu / elapsed * 100.0, "% of one core", "< 5 %");
    row("16 ms timer, 99th percentile late by", p99, "ms", "responsive");
    row("16 ms timer, worst late by", worst, "ms", "responsive");
    std::printf("\ntasks still working during the window: %d of %d\n", working, tasks);
    CustomSystemTrayIcon::stopWorkingTasks(window.taskInterface->cards());
    return working == tasks && cpu / elapsed < 0.05 ? 0 : 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    StyleSheetManager::instance().applyApplicationLook();
    spdlog::set_level(spdlog::level::warn); // the tasks' probe lines would bury the tables
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    if (mode == u"startup"_s)
        return startup(args.value(2, u"1000"_s).toInt(), args.value(3, u"32"_s).toInt());
    if (mode == u"progress"_s)
        return progress(args.value(2, u"20"_s).toInt(), args.value(3, u"32"_s).toInt());
    std::fprintf(stderr, "usage: orbalin-gui-bench startup [records ranges] | progress [tasks ranges]\n");
    return 64;
}
