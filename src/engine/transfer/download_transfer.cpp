#include "engine/transfer/download_transfer.h"

#include "engine/files/download_files.h"
#include "engine/files/file_io.h"
#include "engine/net/content_decoder.h"
#include "engine/net/content_range.h"
#include "engine/net/response_check.h"
#include "engine/text/log_format.h"
#include "engine/text/readable_size.h"
#include "engine/transfer/download_task.h"
#include "engine/transfer/overlap_check.h"
#include "engine/transfer/range_plan.h"
#include "engine/transfer/retry_policy.h"

#include <QDateTime>
#include <QSet>

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;
using Clock = RangeJob::Clock;

namespace {

// Written bytes after which the saver syncs the data file: many small syncs keep the disk in
// step with the network, where one a second, and the last, each found a pile of dirty data.
constexpr quint64 syncStep = 32 * 1048576;
// curl's receive buffers of one task together, when no limit asks for small pieces.
constexpr qsizetype receiveBudget = 4 * 1048576;
constexpr qsizetype largestReceiveBuffer = 512 * 1024;
// Bytes the digest's thread reads back at a time.
constexpr quint64 digestStep = 1048576;

QString rangeText(int number, const ByteRange &worker)
{
    if (worker.endPos == openEnd)
        return u"#%1[%2-]"_s.arg(number).arg(worker.startPos);
    return u"#%1[%2-%3]"_s.arg(number).arg(worker.startPos).arg(worker.endPos);
}

} // namespace

DownloadTransfer::DownloadTransfer(DownloadTask &task, DownloadFiles &files, Plan plan)
    : m_task(task),
      m_files(files),
      m_plan(std::move(plan)),
      m_urlBytes(m_plan.url.toUtf8()),
      m_share(task.rateLimiter())
{
}

DownloadTransfer::~DownloadTransfer()
{
    removeJobs();
    if (m_multi)
        curl_multi_cleanup(m_multi);
    if (m_sessions)
        curl_share_cleanup(m_sessions);
}

QString DownloadTransfer::fileName() const
{
    return m_files.fileName();
}

bool DownloadTransfer::isStop() const
{
    return m_task.isStop();
}

bool DownloadTransfer::prepare(bool startOver)
{
    ensureCurlInitialised();
    m_multi = curl_multi_init();
    if (!m_multi) {
        fail(TaskError::transient(u"NetworkError: cannot create the connection pool"_s));
        return false;
    }
    curl_multi_setopt(m_multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, long(maxConnections));
    curl_multi_setopt(m_multi, CURLMOPT_MAXCONNECTS, long(maxConnections));
    // One TCP connection per range: never several ranges multiplexed on one connection.
    curl_multi_setopt(m_multi, CURLMOPT_PIPELINING, long(CURLPIPE_NOTHING));
    // Each new connection resumes the TLS session of an earlier one instead of a full handshake.
    // All users run on this thread, so the share needs no lock.
    if (m_plan.url.startsWith(u"https:"_s, Qt::CaseInsensitive))
        m_certificates = std::make_unique<CertificateStore>();
    m_sessions = curl_share_init();
    if (m_sessions) {
        curl_share_setopt(m_sessions, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(m_sessions, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }

    // A resumed download's finished prefix is hashed again from the file as the loop goes.
    if (const std::optional<ExpectedDigest> &expected = m_task.expectedDigest())
        m_digest = std::make_unique<PrefixDigest>(expected->algorithm, m_task.computesSha256());
    else if (m_task.computesSha256())
        m_digest = std::make_unique<PrefixDigest>(ExpectedDigest::Algorithm::Sha256);
    if (startOver)
        freshPlan(u"the file changed on the server"_s);
    else if (const QString reason = resume(); m_workers.isEmpty())
        freshPlan(reason);
    else
        resumeWindow();
    m_ifRange = m_plan.validator.ifRange();
    std::expected<void, TaskError> ready;
    if (m_freshPlan) {
        // The progress file tells whose bytes these are before the first of them is written.
        ready = m_files.save(snapshot());
        if (ready)
            ready = m_files.openData();
        if (ready)
            ready = m_files.truncateData(0);
    } else {
        ready = m_files.openData();
        if (ready)
            ready = m_files.truncateData(m_plan.fileSize);
    }
    if (!ready) {
        fail(ready.error());
        return false;
    }
    if (m_plan.sizeKnown)
        file_io::reserve(m_files.data(), m_plan.fileSize);
    if (isStop())
        m_outcome = Outcome::Stopped;
    return !isStop();
}

QString DownloadTransfer::resume()
{
    const std::optional<progress_file::Snapshot> &stored = m_files.stored();
    if (!m_plan.sizeKnown) {
        // Without a size nothing in a progress file can be checked.
        return stored && !stored->workers.isEmpty() ? u"the server reports no size"_s : QString();
    }
    if (!stored) {
        if (!m_files.storedProblem().isEmpty())
            SPDLOG_ERROR("Failed to load workers: {}", m_files.storedProblem());
        return QString();
    }
    if (stored->workers.isEmpty())
        return QString();
    if (!progress_file::tilesFile(stored->workers, m_plan.fileSize))
        return u"its %1 ranges do not cover the %2 bytes the server reports now"_s.arg(stored->workers.size())
            .arg(m_plan.fileSize);
    if (stored->validator.contradicts(m_plan.validator)) {
        m_task.announceFileChanged();
        return u"the file changed on the server: its ETag or Last-Modified is not the one of the bytes downloaded"_s;
    }
    // Bytes the progress file counts as written must be in the data file.
    quint64 needed = 0;
    for (const ByteRange &worker : stored->workers)
        if (worker.process > worker.startPos)
            needed = std::max(needed, worker.process);
    if (m_files.dataSize() < needed)
        return u"the data file holds %1 bytes but %2 were recorded"_s.arg(m_files.dataSize()).arg(needed);
    for (ByteRange worker : stored->workers) {
        worker.client = m_multi;
        m_workers.append(&m_storage.emplace_back(worker));
    }
    // The validator of the bytes on the disk is the one to ask for; without one on both
    // sides, the bytes themselves are compared.
    const bool compareBytes = stored->validator.isEmpty() || m_plan.validator.isEmpty();
    if (!stored->validator.isEmpty())
        m_plan.validator = stored->validator;
    if (compareBytes && !placeOverlapChecks()) {
        m_workers.clear();
        return u"the bytes already downloaded cannot be checked against the server's"_s;
    }
    SPDLOG_DEBUG("Task {} resumes {} ranges from {}", fileName(), m_workers.size(), m_files.progressPath());
    return QString();
}

void DownloadTransfer::freshPlan(const QString &reason)
{
    if (!reason.isEmpty())
        SPDLOG_WARN("Task {}: progress file not used ({}), starting over", fileName(), reason);
    m_freshPlan = true;
    m_storage.clear();
    m_workers.clear();
    m_overlaps.clear();
    if (!m_plan.sizeKnown) {
        // One open-ended request, written until the stream ends.
        m_oneConnection = true;
        SPDLOG_INFO("Task {}: the server reports no size, reading one stream until it ends", fileName());
    }
    // With a digest the connections work near the written prefix, so that it is hashed as
    // the transfer goes instead of after it.
    m_piece = m_digest && m_plan.sizeKnown ? RangePlan::windowPiece(m_plan.fileSize, m_task.maxBlockNum()) : 0;
    const QList<ByteRange> ranges = m_piece > 0
                                        ? RangePlan::windowed(m_plan.fileSize, m_task.maxBlockNum(), m_piece)
                                        : RangePlan::fresh(m_plan.fileSize, m_plan.sizeKnown, m_task.maxBlockNum());
    if (m_plan.sizeKnown && ranges.size() < m_task.maxBlockNum())
        SPDLOG_DEBUG("Task {}: {} bytes make only {} ranges", fileName(), m_plan.fileSize, ranges.size());
    for (ByteRange worker : ranges) {
        worker.client = m_multi;
        m_workers.append(&m_storage.emplace_back(worker));
    }
    if (m_piece > 0)
        m_remainder = m_workers.last();
}

void DownloadTransfer::resumeWindow()
{
    if (!m_digest || !m_plan.sizeKnown)
        return;
    // A rest that no connection has started goes on in pieces, as a windowed plan left it.
    ByteRange *last = m_workers.last();
    const quint64 piece = RangePlan::windowPiece(m_plan.fileSize, m_task.maxBlockNum());
    if (piece > 0 && last->process == last->startPos && last->endPos - last->startPos + 1 > 2 * piece) {
        m_piece = piece;
        m_remainder = last;
    }
}

ByteRange *DownloadTransfer::nextPiece()
{
    ByteRange *rest = m_remainder;
    if (rest->endPos - rest->startPos + 1 <= 2 * m_piece) {
        // The last of it goes whole; from here on freed connections re-split as always.
        m_remainder = nullptr;
        return rest;
    }
    ByteRange *piece = &m_storage.emplace_back(
        ByteRange{rest->startPos, rest->startPos, rest->startPos + m_piece - 1, m_multi});
    if (m_overlaps.contains(rest))
        m_overlaps.insert(piece, m_overlaps.take(rest));
    rest->startPos = rest->process = piece->endPos + 1;
    m_workers.insert(m_workers.indexOf(rest), piece);
    return piece;
}

void DownloadTransfer::mergeFinished()
{
    QSet<const ByteRange *> busy;
    for (const auto &job : m_jobs)
        busy.insert(job->worker);
    for (qsizetype i = 1; i < m_workers.size();) {
        ByteRange *before = m_workers[i - 1];
        ByteRange *after = m_workers[i];
        if (!before->isComplete() || !after->isComplete() || busy.contains(before) || busy.contains(after)) {
            ++i;
            continue;
        }
        before->endPos = after->endPos;
        before->process = after->process;
        m_workers.removeAt(i);
        m_overlaps.remove(after);
        m_storage.remove_if([after](const ByteRange &worker) { return &worker == after; });
    }
}

bool DownloadTransfer::placeOverlapChecks()
{
    const OverlapCheck::Placement placement = OverlapCheck::atResume(workerValues());
    for (auto [index, overlap] : placement.overlaps.asKeyValueRange())
        m_overlaps.insert(m_workers[index], overlap);
    return placement.checkable;
}

void DownloadTransfer::loop()
{
    // Over TLS the first connection goes alone until its handshake is done: the others then
    // resume its session and find the certificate store loaded, instead of each doing both.
    // A lead reading to the end goes alone until it has its answer: a link that serves one
    // more request serves it to the lead.
    const bool tls = m_plan.url.startsWith(u"https:"_s, Qt::CaseInsensitive);
    // Only for a fresh plan: a resumed download has had its requests served before, and the lead
    // costs bytes read past its range's end.
    m_leadToEnd = m_task.firstRangeToEnd() && m_freshPlan && m_plan.sizeKnown && !m_rangeBroken && !m_oneConnection;
    m_leadNumber = m_leadToEnd ? m_nextNumber : -1;
    for (ByteRange *worker : std::as_const(m_workers)) {
        if (isStop())
            return;
        if (worker->isComplete() || worker == m_remainder)
            continue;
        if ((tls || m_leadToEnd) && !m_jobs.empty())
            m_heldForLead.append(worker);
        else
            startJob(worker);
    }
    // Connections that resumed pieces leave free take the next ones from the rest.
    while (m_remainder && !isStop() && m_jobs.size() + size_t(m_heldForLead.size()) < size_t(m_task.maxBlockNum())) {
        ByteRange *piece = nextPiece();
        if ((tls || m_leadToEnd) && !m_jobs.empty())
            m_heldForLead.append(piece);
        else
            startJob(piece);
    }
    const int lead = m_jobs.empty() ? -1 : m_jobs.front()->number;
    // The held ranges go once the first connection has an answer, or has ended.
    const auto releaseHeld = [&] {
        if (m_heldForLead.isEmpty())
            return;
        const auto leader = std::find_if(m_jobs.begin(), m_jobs.end(),
                                         [&](const auto &job) { return job->number == lead; });
        if (leader != m_jobs.end() && (*leader)->status == 0 && (*leader)->inMulti)
            return;
        for (ByteRange *worker : std::exchange(m_heldForLead, {}))
            if (!worker->isComplete() && !m_oneConnection)
                startJob(worker);
    };
    m_saver = std::make_unique<ProgressSaver>(m_files);
    Clock::time_point nextPass = Clock::now();
    while (!isStop() && !m_failed && !m_changed) {
        if (m_fallbackRequested)
            fallBackToOneConnection();
        releaseHeld();
        if (allComplete()) {
            m_outcome = Outcome::Completed;
            return;
        }
        const Clock::time_point now = Clock::now();
        if (now >= nextPass) {
            report();
            m_saver->submit(snapshot());
            nextPass = now + m_task.timings().reportInterval;
        }
        if (const std::optional<TaskError> error = m_saver->error())
            fail(*error);
        if (!hashAhead(digestStep))
            continue;
        for (auto &job : m_jobs) {
            if (job->retryAt && *job->retryAt <= now && !isStop()) {
                job->retryAt.reset();
                startAttempt(*job);
            }
        }
        while (const std::optional<ParkedRanges::Key> parked = m_parked.takeForKeptConnection(now))
            startAttempt(*static_cast<RangeJob *>(const_cast<void *>(*parked)));
        startProbe();
        if (m_share.hasWaiting())
            m_share.resumeWaiting([](RateShare::Key key) {
                curl_easy_pause(static_cast<const RangeJob *>(key)->easy.get(), CURLPAUSE_CONT);
            });
        int running = 0;
        curl_multi_perform(m_multi, &running);
        while (CURLMsg *message = [&] {
            int queued = 0;
            return curl_multi_info_read(m_multi, &queued);
        }()) {
            if (message->msg != CURLMSG_DONE)
                continue;
            RangeJob *job = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char **>(&job));
            const CURLcode result = message->data.result;
            // Only while the handle is in the pool does curl tell whether its connection stays.
            curl_socket_t socket = CURL_SOCKET_BAD;
            job->connectionOpen =
                result == CURLE_OK
                && !job->response.value("connection").value_or(QByteArray()).toLower().contains("close")
                && curl_easy_getinfo(job->easy.get(), CURLINFO_ACTIVESOCKET, &socket) == CURLE_OK
                && socket != CURL_SOCKET_BAD;
            curl_multi_remove_handle(m_multi, job->easy.get());
            job->inMulti = false;
            onJobDone(*job, result);
        }
        releaseHeld();
        if (const auto refused = std::find_if(m_jobs.begin(), m_jobs.end(),
                                              [](const auto &job) { return job->refused; });
            refused != m_jobs.end() && !streamingLead() && !m_failed)
            fail(*(*refused)->failure);
        if (isStop() || m_failed || m_changed || m_fallbackRequested || allComplete())
            continue;
        Clock::time_point wake = nextPass;
        for (const auto &job : m_jobs)
            if (job->retryAt)
                wake = std::min(wake, *job->retryAt);
        if (const std::optional<Clock::time_point> probe = m_parked.nextChange())
            wake = std::min(wake, *probe);
        if (m_share.hasWaiting())
            wake = std::min(wake, Clock::now() + m_share.retryIn());
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now()
                                                                                + std::chrono::microseconds(999))
                              .count();
        curl_multi_poll(m_multi, nullptr, 0, int(std::clamp<qint64>(wait, 0, 1000)), nullptr);
    }
    m_outcome = m_failed ? Outcome::Failed : m_changed ? Outcome::Changed : Outcome::Stopped;
}

DownloadTransfer::Outcome DownloadTransfer::finish()
{
    removeJobs();
    m_saver.reset();
    if (m_outcome == Outcome::Completed) {
        report();
        if (digestMatches()) {
            if (const std::expected<void, TaskError> completed = m_files.complete(); !completed) {
                fail(completed.error());
                return m_outcome = Outcome::Failed;
            }
            return m_outcome = Outcome::Completed;
        }
    }
    if (m_outcome == Outcome::Changed) {
        // A new plan replaces this one at once; nothing of it is worth keeping.
        return m_outcome;
    }
    // Stopped or failed: what was written stays resumable, but a file left behind (paused,
    // deleted with its files kept, failed for good) does not keep the disk space taken ahead;
    // the next run takes it again.
    if (m_files.data().isOpen()) {
        save();
        QList<file_io::Span> unwritten;
        for (const ByteRange *worker : std::as_const(m_workers))
            if (!worker->isComplete() && worker->endPos != openEnd)
                unwritten.append({worker->process, worker->endPos});
        file_io::releaseReserve(m_files.data(), unwritten);
    }
    return m_outcome;
}

void DownloadTransfer::startJob(ByteRange *worker)
{
    auto job = std::make_unique<RangeJob>(*this, worker, m_nextNumber++);
    job->overlap = m_overlaps.take(worker);
    CURL *easy = job->easy.get();
    applyRequestProfile(easy, m_task.proxy(), m_task.timings().timeout);
    curl_easy_setopt(easy, CURLOPT_URL, m_urlBytes.constData());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, job.get());
    if (m_sessions)
        curl_easy_setopt(easy, CURLOPT_SHARE, m_sessions);
    if (m_certificates)
        m_certificates->apply(easy);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, job->errorBuffer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &RangeJob::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, job.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &DownloadTransfer::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, job.get());
    // A bigger receive buffer means fewer reads and loop turns per MiB; a limit wants small
    // pieces, so that connections take turns often.
    const qsizetype receiveBuffer = m_share.limited()
                                        ? rangeChunkSize / 4
                                        : std::clamp(receiveBudget / std::max<qsizetype>(1, m_workers.size()),
                                                     rangeChunkSize, largestReceiveBuffer);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, long(receiveBuffer));
    // curl hands the body over 16 KiB at a time whatever its buffer; gathering more than a
    // chunk per write measured no better here.
    job->piece = std::min(receiveBuffer, rangeChunkSize);
    SPDLOG_DEBUG("Task {}, starting connection {}...", fileName(), rangeText(job->number, *worker));
    RangeJob &started = *m_jobs.emplace_back(std::move(job));
    startAttempt(started);
}

void DownloadTransfer::startAttempt(RangeJob &job)
{
    if (isStop())
        return;
    job.resetAttempt();
    const ByteRange &worker = *job.worker;
    const quint64 from = worker.process - job.overlap;
    QByteArrayList lines;
    if (!m_rangeBroken) {
        QByteArray range = "range: bytes=" + QByteArray::number(from) + '-';
        if (worker.endPos != openEnd && job.number != m_leadNumber)
            range += QByteArray::number(worker.endPos);
        lines.append(range);
        // A changed file answers with all of itself instead of a part of another version.
        if (!m_ifRange.isEmpty())
            lines.append("if-range: " + m_ifRange);
    }
    job.headers = buildHeaderList(m_task.requestHeaders(), lines);
    job.requestedEnd = job.number == m_leadNumber && !m_rangeBroken ? m_plan.fileSize - 1 : worker.endPos;
    curl_easy_setopt(job.easy.get(), CURLOPT_HTTPHEADER, job.headers.get());
    curl_multi_add_handle(m_multi, job.easy.get());
    job.inMulti = true;
}

bool DownloadTransfer::validate(RangeJob &job)
{
    const ByteRange &worker = *job.worker;
    const RemoteValidator seen = RemoteValidator::fromHeaders(job.response);
    const bool content = job.status == 200 || job.status == 206;
    if (content && m_plan.validator.contradicts(seen)) {
        fileChanged(u"it answers with another ETag or Last-Modified"_s);
        return false;
    }
    if (content) {
        const QByteArray coding = ContentDecoder::normalised(
            job.response.value("content-encoding").value_or(QByteArray()));
        if (coding != m_plan.contentEncoding && !takeCoding(job, coding))
            return false;
    }
    const ResponseCheck::Request request{m_plan.fileSize, m_plan.sizeKnown, worker.process - job.overlap,
                                         m_oneConnection, job.decoder != nullptr};
    if (job.status == 206) {
        const QByteArray contentRange = job.response.value("content-range").value_or(QByteArray());
        const std::optional<ContentRange> range = ContentRange::parse(contentRange);
        const ResponseCheck::Result checked = ResponseCheck::partial(range, request);
        switch (checked.verdict) {
        case ResponseCheck::Verdict::NoRange:
            job.failure = TaskError::transient(
                u"RangeError: partial response without a usable Content-Range (\"%1\")"_s.arg(
                    QString::fromLatin1(contentRange)));
            return false;
        case ResponseCheck::Verdict::Changed:
            fileChanged(u"it now has %1 bytes instead of %2"_s.arg(*range->total).arg(m_plan.fileSize));
            return false;
        case ResponseCheck::Verdict::Misplaced:
        case ResponseCheck::Verdict::RangeIgnored:
            job.failure = TaskError::transient(
                u"RangeError: asked for bytes from %1, the server sent bytes %2-%3"_s.arg(request.asked)
                    .arg(range->first)
                    .arg(range->last));
            if (m_plan.sizeKnown && !m_rangeBroken)
                m_fallbackRequested = true;
            return false;
        case ResponseCheck::Verdict::Use:
            break;
        }
        job.bodyPos = checked.bodyPos;
        job.discardUntil = request.asked;
        job.verifyUntil = worker.process;
        job.answerEnd = checked.answerEnd;
        return true;
    }
    if (job.status == 200) {
        const std::optional<QByteArray> length = job.response.value("content-length");
        switch (ResponseCheck::whole(length, request).verdict) {
        case ResponseCheck::Verdict::Changed:
            fileChanged(u"it now has %1 bytes instead of %2"_s.arg(QString::fromLatin1(*length)).arg(m_plan.fileSize));
            return false;
        case ResponseCheck::Verdict::Use:
            job.bodyPos = 0;
            job.verifyUntil = worker.process;
            return true;
        default:
            break;
        }
        job.failure = TaskError::transient(
            u"RangeError: the server ignored the range from byte %1 and sent the whole file"_s.arg(worker.process));
        m_fallbackRequested = true;
        return false;
    }
    if (job.status == 416) {
        const std::optional<quint64> total = ContentRange::totalOf(
            job.response.value("content-range").value_or(QByteArray()));
        if (ResponseCheck::sizeDiffers(total, request)) {
            fileChanged(u"it now has %1 bytes instead of %2"_s.arg(*total).arg(m_plan.fileSize));
            return false;
        }
    }
    job.failure = TaskError::fromHttpStatus(
        job.status, u"HTTPStatusError: status %1 for url '%2'"_s.arg(job.status).arg(m_plan.url));
    if (const std::optional<QByteArray> retryAfter = job.response.value("retry-after")) {
        if (const std::optional<std::chrono::seconds> wait = parseRetryAfter(*retryAfter,
                                                                             QDateTime::currentDateTimeUtc()))
            job.retryAt = Clock::now() + RetryPolicy::retryAfterWait(*wait, m_task.timings().retryDelay);
    }
    return false;
}

bool DownloadTransfer::takeCoding(RangeJob &job, const QByteArray &coding)
{
    // Plain bytes where the probe saw a coding: the file itself; its size is checked as always.
    if (coding.isEmpty())
        return true;
    if (!ContentDecoder::canDecode(coding)) {
        fail(TaskError::permanent(
            u"EncodingError: the server sends the file in the content coding \"%1\", which cannot be decoded"_s.arg(
                QString::fromLatin1(coding))));
        return false;
    }
    // Coded bytes are the file only as a whole stream from its first byte.
    if (job.status == 200 && m_oneConnection) {
        job.decoder = ContentDecoder::create(coding);
        if (!job.decoder) {
            job.failure = TaskError::transient(
                u"EncodingError: cannot start decoding \"%1\""_s.arg(QString::fromLatin1(coding)));
            return false;
        }
        SPDLOG_INFO("Task {}: the server sends the file in the content coding \"{}\" unasked, decoding it", fileName(),
                    coding.constData());
        return true;
    }
    job.failure = TaskError::transient(
        u"EncodingError: the server sent bytes from %1 in the content coding \"%2\" unasked"_s.arg(job.worker->process)
            .arg(QString::fromLatin1(coding)));
    if (!m_rangeBroken)
        m_fallbackRequested = true;
    return false;
}

size_t DownloadTransfer::onBody(char *data, size_t size, size_t count, void *user)
{
    auto *job = static_cast<RangeJob *>(user);
    return job->owner.takeBody(*job, data, size * count);
}

size_t DownloadTransfer::takeBody(RangeJob &job, const char *data, size_t length)
{
    // A stop ends every transfer at its next piece of data, whatever the disk is doing.
    if (isStop() || m_failed || m_changed)
        return 0;
    if ((m_share.limited() || m_share.hasWaiting()) && !m_share.admit(&job, length))
        return CURL_WRITEFUNC_PAUSE;
    if (!job.validated) {
        if (!validate(job))
            return 0;
        job.validated = true;
    }
    if (!job.decoder)
        return consume(job, data, qsizetype(length)) ? length : 0;
    const bool decoded = job.decoder->feed(data, qsizetype(length), [this, &job](const char *piece, qsizetype size) {
        return consume(job, piece, size);
    });
    if (!decoded && !job.failure && !job.decoder->error().isEmpty())
        job.failure = TaskError::transient(u"DecodeError: %1"_s.arg(job.decoder->error()));
    return decoded ? length : 0;
}

bool DownloadTransfer::consume(RangeJob &job, const char *data, qsizetype left)
{
    if (job.reachedEnd) {
        if (job.decoder && m_plan.sizeKnown)
            fileChanged(u"decoded, it has more than %1 bytes"_s.arg(m_plan.fileSize));
        return false; // more than the range asked for
    }
    if (job.bodyPos < job.discardUntil) {
        const qsizetype skipped = qsizetype(std::min<quint64>(job.discardUntil - job.bodyPos, quint64(left)));
        data += skipped;
        left -= skipped;
        job.bodyPos += quint64(skipped);
    }
    if (left > 0 && job.bodyPos < job.verifyUntil) {
        const qsizetype compared = qsizetype(std::min<quint64>(job.verifyUntil - job.bodyPos, quint64(left)));
        if (!verify(job, data, compared))
            return false;
        data += compared;
        left -= compared;
        job.bodyPos += quint64(compared);
        if (job.bodyPos == job.verifyUntil)
            job.overlap = 0;
    }
    while (left > 0) {
        if (job.fill == 0 && left >= job.piece) {
            // Whole pieces straight from curl's buffer, without a copy, in one write.
            const qsizetype whole = left - left % job.piece;
            if (!writeChunk(job, data, whole))
                return false;
            data += whole;
            left -= whole;
        } else {
            const qsizetype take = std::min(job.piece - job.fill, left);
            std::memcpy(job.chunk.get() + job.fill, data, size_t(take));
            job.fill += take;
            data += take;
            left -= take;
            if (job.fill == job.piece) {
                job.fill = 0;
                if (!writeChunk(job, job.chunk.get(), job.piece))
                    return false;
            }
        }
        if (job.reachedEnd)
            break;
    }
    if (job.reachedEnd && left > 0 && job.decoder && m_plan.sizeKnown) {
        fileChanged(u"decoded, it has more than %1 bytes"_s.arg(m_plan.fileSize));
        return false;
    }
    // A range cut by a re-split, or a body running past the range: end this transfer.
    // A body that ends exactly at the range's end finishes normally and keeps its connection.
    return !(job.reachedEnd && (left > 0 || job.worker->endPos < job.requestedEnd));
}

bool DownloadTransfer::verify(RangeJob &job, const char *data, qsizetype length)
{
    if (!m_verifyBuffer)
        m_verifyBuffer = std::make_unique<char[]>(rangeChunkSize);
    for (qsizetype done = 0; done < length;) {
        const qsizetype part = std::min(length - done, rangeChunkSize);
        const quint64 at = job.bodyPos + quint64(done);
        if (!file_io::readAt(m_files.data(), at, m_verifyBuffer.get(), part)
            || std::memcmp(m_verifyBuffer.get(), data + done, size_t(part)) != 0) {
            fileChanged(u"its bytes from %1 differ from the ones already downloaded"_s.arg(at));
            return false;
        }
        done += part;
    }
    return true;
}

bool DownloadTransfer::writeChunk(RangeJob &job, const char *data, qsizetype length)
{
    ByteRange &worker = *job.worker;
    if (worker.isComplete()) {
        job.reachedEnd = true;
        return true;
    }
    // Never past the range's end: a re-split may have handed the rest to another worker.
    const qint64 take = qint64(std::min<quint64>(quint64(length), worker.endPos - worker.process + 1));
    if (const int code = file_io::writeAt(m_files.data(), worker.process, data, take)) {
        // A full disk or a file that cannot be written does not mend itself in five seconds.
        m_files.writeFailed();
        fail(TaskError::permanent(u"OSError: cannot write %1: %2"_s.arg(m_files.dataPath(), file_io::errorText(code))));
        return false;
    }
    if (m_digest)
        m_digest->wrote(worker.process, data, take);
    if (take > 0)
        m_task.announceFirstBytes();
    worker.process += quint64(take);
    job.attemptWritten += quint64(take);
    if (worker.isComplete())
        job.reachedEnd = true;
    m_unsynced += quint64(take);
    if (m_unsynced >= syncStep && m_saver) {
        m_saver->wrote();
        m_unsynced = 0;
    }
    return true;
}

void DownloadTransfer::onJobDone(RangeJob &job, CURLcode result)
{
    ByteRange &worker = *job.worker;
    if (isStop() || m_failed || m_changed)
        return;
    if (job.reachedEnd) {
        endJob(job);
        return;
    }
    if (result == CURLE_OK && !job.failure) {
        if (!job.validated && !validate(job)) {
            // An empty body with a wrong status; the failure is set, or the file changed.
        } else if (job.fill > 0) {
            // The last chunk of a body may be shorter.
            const qsizetype fill = job.fill;
            job.fill = 0;
            writeChunk(job, job.chunk.get(), fill);
        }
        if (m_failed || m_changed || m_fallbackRequested)
            return;
        if (!job.failure && job.decoder && !job.decoder->finished()) {
            job.failure = TaskError::transient(u"IncompleteRead: the coded body ended before the end of its stream"_s);
        } else if (!job.failure) {
            if (worker.endPos == openEnd) {
                // A body of unknown length is whole when the stream ended cleanly.
                worker.endPos = worker.process > 0 ? worker.process - 1 : 0;
                m_plan.fileSize = worker.process;
                if (worker.process == 0)
                    worker.process = 1; // an empty file is complete as it is
                endJob(job);
                return;
            }
            if (worker.isComplete()) {
                endJob(job);
                return;
            }
            if (job.decoder) {
                fileChanged(u"decoded, it has %1 bytes instead of %2"_s.arg(worker.process).arg(m_plan.fileSize));
                return;
            }
            if (job.answerEnd && worker.process == *job.answerEnd + 1) {
                // A shorter answer than asked for, as a server may give: the rest is asked for now.
                job.failures = 0;
                startAttempt(job);
                return;
            }
            job.failure = TaskError::transient(
                u"IncompleteRead: the body ended before byte %1 of %2"_s.arg(worker.process).arg(worker.endPos));
        }
    } else if (!job.failure) {
        const QString detail = job.errorBuffer[0] ? QString::fromUtf8(job.errorBuffer)
                                                  : QString::fromUtf8(curl_easy_strerror(result));
        job.failure = TaskError::transient(u"NetworkError: %1"_s.arg(detail));
    }
    // Every byte received is on its way to the disk before the failure is dealt with: the
    // next attempt starts at the first byte not received.
    if (job.fill > 0 && job.validated) {
        const qsizetype fill = job.fill;
        job.fill = 0;
        if (!writeChunk(job, job.chunk.get(), fill))
            return;
        if (worker.isComplete()) {
            endJob(job);
            return;
        }
    }
    job.fill = 0;
    if (m_fallbackRequested) {
        SPDLOG_WARN("Task {}: {}", fileName(), job.failure->text);
        return;
    }
    if (parkRefused(job, result))
        return;
    job.failures = RetryPolicy::failuresAfter(job.failures, job.attemptWritten);
    SPDLOG_INFO("Task: {}, Connection {} is reconnecting to the server, Error: {}", fileName(),
                rangeText(job.number, worker), job.failure->text);
    if (job.failure->isPermanent() && yieldToLead(job))
        return;
    if (job.failure->isPermanent()) {
        // The link expired, needs a session, or is gone: asking again every 5 s changes nothing.
        fail(*job.failure);
        return;
    }
    // What came before the cut is counted first: only bytes after the error may hide it.
    report();
    m_task.reportError(*job.failure);
    if (RetryPolicy::exhausted(job.failures, m_task.maxTries())) {
        fail({job.failure->kind, job.failure->httpStatus,
              u"TriesExhausted: range %1 failed %2 times in a row, last error: %3"_s.arg(rangeText(job.number, worker))
                  .arg(job.failures)
                  .arg(job.failure->text)});
        return;
    }
    // Without a validator to ask with, the retry fetches the last bytes written again and
    // compares them with the disk: a file changed on the server meanwhile starts over.
    if (m_ifRange.isEmpty())
        job.overlap = OverlapCheck::atRetry(worker);
    // An attempt that brought bytes ended in a cut, not a refusal: the next one goes at once.
    if (!job.retryAt)
        job.retryAt = Clock::now() + RetryPolicy::delayAfter(job.attemptWritten, m_task.timings().retryDelay);
    releaseParked();
}

RangeJob *DownloadTransfer::streamingLead() const
{
    for (const auto &job : m_jobs)
        if (job->number == m_leadNumber && job->inMulti && (job->status == 206 || job->status == 200)
            && !job->reachedEnd)
            return job.get();
    return nullptr;
}

bool DownloadTransfer::yieldToLead(RangeJob &job)
{
    RangeJob *lead = streamingLead();
    if (!lead || lead == &job || job.status < 400 || job.status >= 500)
        return false;
    if (!m_oneConnection)
        SPDLOG_WARN("Task {}: the server refuses connections beyond the first ({}); the first one reads on to the "
                    "end of the file",
                    fileName(), job.failure->text);
    // No more ranges are split off: the server would refuse them too.
    m_oneConnection = true;
    job.refused = true;
    job.retryAt.reset();
    absorbRefused(*lead);
    return true;
}

void DownloadTransfer::absorbRefused(RangeJob &lead)
{
    const qsizetype at = m_workers.indexOf(lead.worker);
    while (at >= 0 && at + 1 < m_workers.size()) {
        ByteRange *next = m_workers[at + 1];
        const auto found = std::find_if(m_jobs.begin(), m_jobs.end(),
                                        [&](const auto &job) { return job->worker == next; });
        if (found == m_jobs.end() || !(*found)->refused || (*found)->inMulti
            || next->startPos != lead.worker->endPos + 1 || next->endPos > lead.requestedEnd)
            return;
        // Bytes the refused range may have written before are written again, the same.
        lead.worker->endPos = next->endPos;
        m_share.forget(found->get());
        m_parked.remove(found->get());
        m_jobs.erase(found);
        m_workers.removeAt(at + 1);
    }
}

bool DownloadTransfer::parkRefused(RangeJob &job, CURLcode result)
{
    // Refused: an answer that says so, or a connection closed before the first byte.
    const bool closed = result == CURLE_GOT_NOTHING || result == CURLE_RECV_ERROR || result == CURLE_SEND_ERROR;
    if (!RetryPolicy::isRefusal(job.status, job.attemptWritten, closed))
        return false;
    std::optional<Clock::time_point> notBefore;
    if (const std::optional<QByteArray> retryAfter = job.response.value("retry-after"))
        if (const std::optional<std::chrono::seconds> wait = parseRetryAfter(*retryAfter,
                                                                             QDateTime::currentDateTimeUtc()))
            notBefore = Clock::now() + RetryPolicy::parkedWait(*wait);
    const bool first = m_parked.isEmpty();
    const int underWay = jobsUnderWay();
    if (!m_parked.park(&job, underWay, notBefore, Clock::now()))
        return false;
    job.retryAt.reset();
    if (first)
        SPDLOG_INFO("Task {}: the server refused a connection while {} others were open ({}); refused ranges wait "
                    "for a free connection",
                    fileName(), underWay, job.failure->text);
    SPDLOG_DEBUG("Task {}: range {} waits for a free connection", fileName(), rangeText(job.number, *job.worker));
    return true;
}

void DownloadTransfer::releaseParked()
{
    // Kept connections take the parked ranges when their time comes.
    if (m_parked.isEmpty() || jobsUnderWay() > 0 || m_parked.keptConnections() > 0)
        return;
    const Clock::time_point now = Clock::now();
    for (const ParkedRanges::Released &parked : m_parked.releaseAll()) {
        auto *job = static_cast<RangeJob *>(const_cast<void *>(parked.range));
        job->retryAt = std::max(now, parked.notBefore.value_or(now));
    }
    SPDLOG_INFO("Task {}: the server refuses every connection now; retrying as after any failure", fileName());
}

bool DownloadTransfer::handOverParked(bool connectionOpen)
{
    // A request on a connection the server admitted and kept is no new connection it
    // could refuse: the range need not wait for its turn.
    const std::optional<ParkedRanges::Key> next = connectionOpen ? m_parked.takeForOpenConnection(Clock::now())
                                                                 : m_parked.takeForFreeConnection(Clock::now());
    if (!next)
        return false;
    startAttempt(*static_cast<RangeJob *>(const_cast<void *>(*next)));
    return true;
}

void DownloadTransfer::startProbe()
{
    if (const std::optional<ParkedRanges::Key> probe = m_parked.takeForProbe(Clock::now())) {
        SPDLOG_INFO("Task {}: trying one connection more than the {} the server allowed", fileName(), m_parked.cap());
        startAttempt(*static_cast<RangeJob *>(const_cast<void *>(*probe)));
    }
}

int DownloadTransfer::jobsUnderWay() const
{
    return int(std::count_if(m_jobs.begin(), m_jobs.end(), [](const auto &job) { return job->inMulti; }));
}

void DownloadTransfer::endJob(RangeJob &job)
{
    m_share.forget(&job);
    m_parked.remove(&job);
    const bool connectionOpen = job.connectionOpen;
    auto found = std::find_if(m_jobs.begin(), m_jobs.end(), [&](const auto &item) { return item.get() == &job; });
    if (found != m_jobs.end())
        m_jobs.erase(found);
    // The connection that freed up goes to a range the server refused before anything new,
    // as soon as that range may go.
    if (m_parked.isEmpty())
        reassignWorker();
    else if (!handOverParked(connectionOpen))
        m_parked.keepFreeConnection();
    releaseParked();
}

void DownloadTransfer::removeJobs()
{
    for (auto &job : m_jobs) {
        m_share.forget(job.get());
        m_parked.remove(job.get());
        if (job->inMulti) {
            curl_multi_remove_handle(m_multi, job->easy.get());
            job->inMulti = false;
        }
    }
    m_jobs.clear();
}

void DownloadTransfer::reassignWorker()
{
    if (isStop() || m_oneConnection || !m_plan.sizeKnown)
        return;
    const quint64 threshold = m_task.reassignThreshold();
    if (m_piece > 0) {
        // Finished pieces make one range, so that the card keeps a bar per connection.
        mergeFinished();
        if (m_remainder) {
            // A slow range that holds the written prefix far behind the others gives half of
            // what it has left, rather than the window running on without the digest.
            const quint64 reach = 2 * quint64(m_task.maxBlockNum()) * m_piece;
            if (const std::optional<qsizetype> slow = RangePlan::holdingBack(workerValues(), m_remainder->startPos,
                                                                             reach)) {
                if (std::optional<DownloadTask::Split> split = DownloadTask::planSplit({*m_workers[*slow]},
                                                                                       threshold)) {
                    split->index = *slow;
                    splitWorker(*split);
                    return;
                }
            }
            startJob(nextPiece());
            return;
        }
    }
    quint64 largest = 0;
    const std::optional<DownloadTask::Split> split = DownloadTask::planSplit(workerValues(), threshold, &largest);
    if (!split) {
        SPDLOG_INFO("Task{} 欲分配新线程失败, 剩余量小于最小分块大小, 剩余量：{}", fileName(),
                    getReadableSize(double(largest)));
        return;
    }
    splitWorker(*split);
}

void DownloadTransfer::splitWorker(const DownloadTask::Split &split)
{
    ByteRange *candidate = m_workers[split.index];
    const quint64 oldEnd = candidate->endPos;
    candidate->endPos = split.newEnd;
    ByteRange *added = &m_storage.emplace_back(ByteRange{split.newStart, split.newStart, oldEnd, m_multi});
    m_workers.insert(split.index + 1, added);
    startJob(added);
    SPDLOG_INFO("Task{} 分配新线程成功, 剩余量：{}，修改后的EndPos：{}，新线程：{}，新线程的StartPos：{}", fileName(),
                getReadableSize(double(split.remainder)), split.newEnd, rangeText(m_jobs.back()->number, *added),
                split.newStart);
}

void DownloadTransfer::fallBackToOneConnection()
{
    m_fallbackRequested = false;
    m_remainder = nullptr;
    const bool already = m_oneConnection;
    m_oneConnection = true;
    m_rangeBroken = true;
    removeJobs();
    if (already) {
        // One stream already: it is asked for again, whole, without a range.
        SPDLOG_WARN("Task {}: asking {} for the whole file without a range", fileName(), m_plan.url);
        for (ByteRange *worker : std::as_const(m_workers))
            if (!worker->isComplete())
                startJob(worker);
        return;
    }
    // Keep the written bytes from 0 up to the first gap; the rest comes again in one stream.
    const quint64 prefix = RangePlan::keptPrefix(workerValues());
    SPDLOG_WARN("Task {}: the server of {} does not answer ranges as asked, continuing on one connection "
                "that reads the whole file and keeps bytes from {}",
                fileName(), m_plan.url, prefix);
    m_workers.clear();
    m_heldForLead.clear();
    m_workers.append(&m_storage.emplace_back(ByteRange{0, prefix, m_plan.fileSize - 1, m_multi}));
    if (!m_workers.first()->isComplete())
        startJob(m_workers.first());
}

void DownloadTransfer::fileChanged(const QString &reason)
{
    if (m_changed)
        return;
    m_changed = true;
    m_changeReason = reason;
    SPDLOG_WARN("Task {}: the file on the server changed ({}), starting over", fileName(), reason);
}

void DownloadTransfer::report()
{
    RangeProgressList report;
    report.reserve(m_workers.size());
    QSet<const ByteRange *> parked;
    for (const auto &job : m_jobs)
        if (m_parked.contains(job.get()))
            parked.insert(job->worker);
    for (const ByteRange *worker : std::as_const(m_workers)) {
        const quint64 end = worker->endPos == openEnd ? worker->process : worker->endPos;
        report.append(
            {worker->startPos, std::min(worker->process, end), end, parked.contains(worker), worker->isComplete()});
    }
    if (!isStop() && !report.isEmpty())
        Q_EMIT m_task.rangeProgressChanged(report);
}

void DownloadTransfer::save()
{
    if (const std::expected<void, TaskError> saved = m_files.save(snapshot()); !saved)
        fail(saved.error());
}

void DownloadTransfer::fail(const TaskError &error)
{
    if (m_failed)
        return;
    m_failed = true;
    m_outcome = Outcome::Failed;
    SPDLOG_ERROR("Task {} failed: {}", fileName(), error.text);
    m_task.failWith(error);
}

bool DownloadTransfer::allComplete() const
{
    return std::all_of(m_workers.begin(), m_workers.end(),
                       [](const ByteRange *worker) { return worker->isComplete(); });
}

quint64 DownloadTransfer::writtenPrefix() const
{
    for (const ByteRange *worker : m_workers)
        if (!worker->isComplete())
            return worker->process;
    return m_plan.fileSize;
}

bool DownloadTransfer::hashAhead(quint64 budget)
{
    if (!m_digest || m_failed)
        return !m_failed;
    if (!m_digest->catchUp(m_files.data(), writtenPrefix(), budget)) {
        fail(TaskError::permanent(u"OSError: cannot read %1 back for its digest"_s.arg(m_files.dataPath())));
        return false;
    }
    return true;
}

bool DownloadTransfer::digestMatches()
{
    if (!m_digest)
        return true;
    // The tail written ahead of the digest is read back on its thread; a stop need not wait for all of it.
    if (!hashAhead(digestStep))
        return false;
    // Said whether or not the hashing thread has caught up already: it is a race, and the
    // check itself is still to come.
    if (!isStop())
        Q_EMIT m_task.verifying();
    while (!m_digest->waitHashed(std::chrono::milliseconds(100))) {
        if (isStop()) {
            m_outcome = Outcome::Stopped;
            return false;
        }
    }
    if (!hashAhead(digestStep))
        return false;
    const std::optional<ExpectedDigest> &wanted = m_task.expectedDigest();
    const QByteArray actual = m_digest->result();
    if (!wanted) {
        m_task.setFileDigest({ExpectedDigest::Algorithm::Sha256, actual});
        m_task.setFileSha256(actual);
        return true;
    }
    const ExpectedDigest &expected = *wanted;
    if (actual != expected.digest) {
        // What the file has, for whoever shows the mismatch.
        m_task.setFileDigest({expected.algorithm, actual});
        fail(TaskError::permanent(
            u"ChecksumMismatch: %1 expected %2, got %3"_s.arg(expected.name(), expected.hex(),
                                                              QString::fromLatin1(actual.toHex()))));
        return false;
    }
    SPDLOG_INFO("Task {}: {} {} verified", fileName(), expected.name(), expected.hex());
    m_task.setFileDigest(expected);
    m_task.setFileSha256(expected.algorithm == ExpectedDigest::Algorithm::Sha256 ? actual : m_digest->sha256());
    return true;
}

progress_file::Snapshot DownloadTransfer::snapshot() const
{
    return {m_plan.link, m_plan.sizeKnown ? m_plan.fileSize : 0, m_plan.validator, workerValues()};
}

QList<ByteRange> DownloadTransfer::workerValues() const
{
    QList<ByteRange> values;
    values.reserve(m_workers.size());
    for (const ByteRange *worker : m_workers)
        values.append(*worker);
    return values;
}
