#pragma once

#include "core/browser/captured_download.h"
#include "engine/probe/link_probe.h"

#include <QObject>
#include <QSet>

#include <functional>

// Probes of links the browser offers, with the browser's session, on the program's probe
// runner: the browser lets go of a download only once the program has reached the file itself.
class CaptureProbes final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CaptureProbes)

public:
    using Done = std::function<void(const CaptureAnswer &answer)>;

    explicit CaptureProbes(QObject *parent = nullptr);
    // Drops the probes still running; their done never runs.
    ~CaptureProbes() override;

    // Whether the probe found the file the browser was downloading: it answered (2xx or 206),
    // and not with a web page where the browser had something else.
    static CaptureAnswer judge(const LinkInfo &info, const QString &browserMime);

    // Probes the download's address with its session; done runs on this object's thread. A
    // busy server is asked again when it asks for a wait that ends before the offer expires.
    void probe(const CapturedDownload &download, Done done);

private:
    QSet<quint64> m_running; // probes on the program's probe runner
};
