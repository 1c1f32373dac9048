#pragma once

#include "engine/files/progress_file.h"
#include "engine/transfer/task_error.h"

#include <QFile>
#include <QString>

#include <atomic>
#include <expected>
#include <memory>
#include <optional>

// The data file of one download and its ".obl", owned by that download alone from the
// moment its name is settled until the task is released: the ".obl" is locked all along,
// so a second download can neither write into the same file nor take it for its own.
class DownloadFiles final
{
public:
    struct Request
    {
        QString folder;
        QString name;           // already a safe file name
        bool nameGiven = false; // the user's or a record's: used as it is, never renumbered
        QString link;           // the link the download was started with: its identity
        QString reached;        // where the link leads now; earlier builds named a browser task's pair by it
    };

    // Settles the name and takes the pair. A derived name moves on to "name (1)", … while
    // the file is there without a progress file (the user's, or a finished download), while
    // another download holds the pair, and while the pair is another link's download. A
    // given name is refused in the last two cases, with the reason.
    static std::expected<std::unique_ptr<DownloadFiles>, TaskError> reserve(const Request &request);
    ~DownloadFiles();
    Q_DISABLE_COPY_MOVE(DownloadFiles)

    QString fileName() const { return m_name; }
    QString dataPath() const { return m_data.fileName(); }
    QString progressPath() const { return m_progress.path(); }
    // What the ".obl" held when it was taken: none for a new one; none, with the reason
    // in problem, for one that cannot be read.
    const std::optional<progress_file::Snapshot> &stored() const { return m_stored; }
    QString storedProblem() const { return m_storedProblem; }
    // Size of the data file on the disk now; 0 when there is none.
    quint64 dataSize() const;

    // The progress first, so that the data file never holds bytes without a progress file
    // that tells whose they are. Syncs the data file first when it is open.
    std::expected<void, TaskError> save(const progress_file::Snapshot &snapshot);
    // The data written so far on the disk; the error when it cannot be.
    std::expected<void, TaskError> syncData();
    // A write of the data file failed: from now on nothing more is claimed, the progress
    // file keeps its last good copy.
    void writeFailed() { m_ioFailed = true; }
    // Opens the data file, creating it when missing; keeps what it holds.
    std::expected<void, TaskError> openData();
    QFile &data() { return m_data; }
    // Cuts the data file to size (leftovers of another version go).
    std::expected<void, TaskError> truncateData(quint64 size);
    // The download is complete: the data reaches the disk, then the ".obl" goes.
    std::expected<void, TaskError> complete();

private:
    DownloadFiles(QString folder, QString name);
    TaskError ioError(const QString &what, const QString &path, int code) const;

    QString m_folder;
    QString m_name;
    QFile m_data;
    ProgressFile m_progress;
    std::optional<progress_file::Snapshot> m_stored;
    QString m_storedProblem;
    bool m_progressCreated = false;
    bool m_progressWritten = false;
    bool m_completed = false;
    std::atomic_bool m_ioFailed{false}; // set on the saver's thread too
};
