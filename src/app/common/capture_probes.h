#pragma once

#include "app/common/captured_download.h"
#include "app/common/link_probe.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <list>
#include <thread>

// Probes of links the browser offers, each on a thread of its own, with the browser's session:
// the browser lets go of a download only once the program has reached the file itself.
class CaptureProbes final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CaptureProbes)

public:
    using Done = std::function<void(const CaptureAnswer &answer)>;

    explicit CaptureProbes(QObject *parent = nullptr);
    // Abandons the probes still running and waits for their threads.
    ~CaptureProbes() override;

    // Whether the probe found the file the browser was downloading: it answered (2xx or 206),
    // and not with a web page where the browser had something else.
    static CaptureAnswer judge(const LinkInfo &info, const QString &browserMime);

    // Probes the download's address with its session; done runs on this object's thread.
    void probe(const CapturedDownload &download, Done done);

private:
    std::atomic_bool m_abandon{false};
    std::list<std::thread> m_threads;
};
