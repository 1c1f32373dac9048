/*
 * Takes a data file and its progress file as a pair for one download and keeps the two consistent
 * on disk until the download ends. reserve() tries names until one can be locked and is not
 * someone else's; the object it returns then holds the lock. From there openData(), save() and
 * complete() work on that pair, with an open data file synced before the progress is written or
 * deleted. A failed sync or progress write sets m_ioFailed, after which save() refuses.
 */
#include "engine/files/download_files.h"

#include "engine/files/file_io.h"
#include "engine/probe/safe_file_name.h"
#include "engine/text/log_format.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

constexpr int maxAlternatives = 10000;

} // namespace

// The paths are built from m_folder and m_name, not from the moved-out parameters, so those two
// members must stay declared before the files.
DownloadFiles::DownloadFiles(QString folder, QString name)
    : m_folder(std::move(folder)),
      m_name(std::move(name)),
      m_data(QDir(m_folder).filePath(m_name)),
      m_progress(QDir(m_folder).filePath(m_name + u".obl"_s))
{
}

DownloadFiles::~DownloadFiles()
{
    m_data.close();
    // A progress file made for a download that never started leaves nothing behind.
    if (m_progressCreated && !m_progressWritten && !m_completed)
        m_progress.remove();
    else
        m_progress.close();
}

std::expected<std::unique_ptr<DownloadFiles>, TaskError> DownloadFiles::reserve(const Request &request)
{
    // Each continue below destroys files, whose destructor drops the lock and deletes a progress
    // file made for this try. Every continue requires a derived name, so a given name is settled
    // at n = 0.
    for (int n = 0; n < maxAlternatives; ++n) {
        const QString name = n == 0 ? request.name : numberedFileName(request.name, n);
        std::unique_ptr<DownloadFiles> files(new DownloadFiles(request.folder, name));
        const bool dataThere = QFileInfo::exists(files->dataPath());
        if (!request.nameGiven && dataThere && !QFileInfo::exists(files->progressPath()))
            continue;
        QString openError;
        switch (files->m_progress.open(&openError)) {
        case file_io::Lock::Failed:
            return std::unexpected(
                TaskError::permanent(u"OSError: cannot open %1: %2"_s.arg(files->progressPath(), openError)));
        case file_io::Lock::Busy:
            if (request.nameGiven) {
                return std::unexpected(TaskError::permanent(
                    u"FileInUse: %1 is being downloaded by another task"_s.arg(files->dataPath())));
            }
            continue;
        case file_io::Lock::Taken:
            break;
        }
        // Recorded before the checks below, because the destructor relies on it to remove a fresh
        // progress file when the name is turned down.
        files->m_progressCreated = files->m_progress.created();
        files->m_stored = files->m_progress.read(&files->m_storedProblem);
        // Without a readable snapshot owner is empty and the pair does not count as foreign. With
        // link A and a stored link B it is foreign, unless reached is B too.
        const QString owner = files->m_stored ? files->m_stored->link : QString();
        const bool foreign = !owner.isEmpty() && owner != request.link
                             && (request.reached.isEmpty() || owner != request.reached);
        // A file of another kind under the progress file's name is the user's: never ours to write.
        const bool notProgress = !files->m_progress.ours();
        if (!request.nameGiven
            && ((files->m_progressCreated && QFileInfo::exists(files->dataPath())) || foreign || notProgress)) {
            // Another download's pair, someone's file, or a file that appeared while we looked.
            continue;
        }
        if (notProgress) {
            return std::unexpected(TaskError::permanent(
                u"FileInUse: %1 is not a progress file of this download; it is left as it is, choose another name"_s
                    .arg(files->progressPath())));
        }
        if (foreign) {
            return std::unexpected(TaskError::permanent(
                u"FileInUse: %1 and its progress file belong to the download of %2"_s.arg(files->dataPath(), owner)));
        }
        if (n > 0)
            SPDLOG_INFO("{} is taken in {}, saving as {}", request.name, request.folder, name);
        return files;
    }
    return std::unexpected(
        TaskError::permanent(u"FileInUse: no free name for %1 in %2"_s.arg(request.name, request.folder)));
}

quint64 DownloadFiles::dataSize() const
{
    return quint64(std::max<qint64>(0, QFileInfo(m_data.fileName()).size()));
}

TaskError DownloadFiles::ioError(const QString &what, const QString &path, int code) const
{
    return TaskError::permanent(u"OSError: cannot %1 %2: %3"_s.arg(what, path, file_io::errorText(code)));
}

std::expected<void, TaskError> DownloadFiles::save(const progress_file::Snapshot &snapshot)
{
    if (m_ioFailed) {
        // Which bytes reached the disk is unknown after a failed write or sync.
        return std::unexpected(TaskError::permanent(
            u"OSError: an earlier write of %1 failed; %2 keeps its last good state"_s.arg(dataPath(), progressPath())));
    }
    // The bytes the progress claims are on the disk before it says so.
    if (m_data.isOpen()) {
        if (std::expected<void, TaskError> synced = syncData(); !synced)
            return synced;
    }
    if (const int code = m_progress.write(snapshot)) {
        m_ioFailed = true;
        return std::unexpected(ioError(u"write"_s, progressPath(), code));
    }
    m_progressWritten = true;
    return {};
}

std::expected<void, TaskError> DownloadFiles::syncData()
{
    // The failure sticks: a later sync can succeed although the bytes this one lost never reached
    // the disk.
    if (const int code = file_io::syncData(m_data)) {
        m_ioFailed = true;
        return std::unexpected(ioError(u"sync"_s, dataPath(), code));
    }
    return {};
}

std::expected<void, TaskError> DownloadFiles::openData()
{
    if (m_data.isOpen())
        return {};
    // Must be asked before open(), which creates the file.
    const bool created = !QFileInfo::exists(m_data.fileName());
    // ReadWrite creates a missing file and keeps an existing one's content.
    if (!m_data.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return std::unexpected(
            TaskError::permanent(u"OSError: cannot open %1: %2"_s.arg(dataPath(), m_data.errorString())));
    // A new progress file needs its folder entry synced as well, even when the data file was
    // already there.
    if (created || m_progressCreated)
        file_io::syncFolder(m_folder);
    return {};
}

std::expected<void, TaskError> DownloadFiles::truncateData(quint64 size)
{
    // Only shrinks: with size 600, a file of 1000 bytes is cut to 600 and one of 400 stays 400.
    if (quint64(m_data.size()) <= size)
        return {};
    SPDLOG_DEBUG("Cutting {} from {} to {} bytes", dataPath(), m_data.size(), size);
    if (!m_data.resize(qint64(size)))
        return std::unexpected(
            TaskError::permanent(u"OSError: cannot truncate %1: %2"_s.arg(dataPath(), m_data.errorString())));
    return {};
}

std::expected<void, TaskError> DownloadFiles::complete()
{
    // The progress file may go only once the data is durable; if the sync fails, this returns
    // before deleting it.
    if (std::expected<void, TaskError> synced = syncData(); !synced)
        return synced;
    m_data.close();
    // Set before the removal, whose failure is only logged: the download still counts as done and
    // the destructor just closes the file.
    m_completed = true;
    if (!m_progress.remove())
        SPDLOG_ERROR("Failed to delete the history file, please delete it manually. Err: {}", m_progress.errorString());
    return {};
}
