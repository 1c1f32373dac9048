#include "engine/files/prefix_digest.h"

#include "engine/files/file_io.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

constexpr qsizetype readPiece = 1048576;
// Bytes handed over from memory that may wait for the thread; a transfer that writes in
// order faster than they are hashed waits for it, rather than read them back later.
constexpr qsizetype queuedLimit = 16 * 1048576;

} // namespace

struct PrefixDigest::Feed
{
    // Bytes at offset: held in memory, or to read back from file up to end.
    struct Item
    {
        quint64 offset = 0;
        QByteArray bytes;
        QFile *file = nullptr;
        quint64 end = 0;
        quint64 piece = 0;
    };

    std::mutex mutex;
    std::condition_variable work;     // an item arrived, or the thread is to end
    std::condition_variable progress; // an item was hashed
    std::deque<Item> items;
    qsizetype queuedBytes = 0; // held in items' memory
    int readBacks = 0;         // items to read back, queued or under way
    bool busy = false;         // the thread works on an item taken from items
    std::atomic_bool stop{false};
    std::atomic<quint64> hashed{0};
    std::atomic_bool failed{false};
    std::thread thread;
};

PrefixDigest::PrefixDigest(ExpectedDigest::Algorithm algorithm, bool alsoSha256)
    : m_feed(std::make_unique<Feed>()),
      m_hash(algorithm)
{
    if (alsoSha256 && algorithm != ExpectedDigest::Algorithm::Sha256)
        m_sha256 = std::make_unique<StreamHash>(ExpectedDigest::Algorithm::Sha256);
    m_feed->thread = std::thread([this] { run(); });
}

PrefixDigest::~PrefixDigest()
{
    {
        const std::lock_guard lock(m_feed->mutex);
        m_feed->stop = true;
    }
    m_feed->work.notify_all();
    m_feed->thread.join();
}

void PrefixDigest::run()
{
    Feed &feed = *m_feed;
    std::unique_ptr<char[]> buffer;
    std::unique_lock lock(feed.mutex);
    for (;;) {
        feed.work.wait(lock, [&] { return feed.stop || !feed.items.empty(); });
        if (feed.stop)
            return;
        Feed::Item item = std::move(feed.items.front());
        feed.items.pop_front();
        feed.busy = true;
        lock.unlock();
        if (feed.failed) {
            // A gap in the bytes: nothing after it is of use.
        } else if (!item.file) {
            m_hash.addData(item.bytes.constData(), item.bytes.size());
            if (m_sha256)
                m_sha256->addData(item.bytes.constData(), item.bytes.size());
            feed.hashed.fetch_add(quint64(item.bytes.size()));
        } else {
            if (!buffer)
                buffer = std::make_unique<char[]>(readPiece);
            const quint64 step = std::clamp<quint64>(item.piece, 1, readPiece);
            // Ends half-way when the transfer ends: what is left is of no use to anyone.
            for (quint64 at = item.offset; at < item.end && !feed.stop;) {
                const qsizetype piece = qsizetype(std::min(item.end - at, step));
                if (!file_io::readAt(*item.file, at, buffer.get(), piece)) {
                    feed.failed = true;
                    break;
                }
                m_hash.addData(buffer.get(), piece);
                if (m_sha256)
                    m_sha256->addData(buffer.get(), piece);
                at += quint64(piece);
                feed.hashed.store(at);
            }
        }
        lock.lock();
        feed.busy = false;
        feed.queuedBytes -= item.bytes.size();
        if (item.file)
            --feed.readBacks;
        feed.progress.notify_all();
    }
}

void PrefixDigest::wrote(quint64 offset, const char *data, qsizetype length)
{
    Feed &feed = *m_feed;
    if (offset != m_handed || length <= 0 || feed.failed)
        return;
    QByteArray bytes(data, length);
    {
        std::unique_lock lock(feed.mutex);
        const auto room = [&] { return feed.queuedBytes == 0 || feed.queuedBytes + length <= queuedLimit; };
        if (!room()) {
            // Behind a read from the disk these bytes are read back later instead of waiting.
            if (feed.readBacks > 0)
                return;
            feed.progress.wait(lock, room);
        }
        feed.items.push_back({offset, std::move(bytes)});
        feed.queuedBytes += length;
    }
    m_handed += quint64(length);
    feed.work.notify_one();
}

quint64 PrefixDigest::hashed() const
{
    return m_feed->hashed.load();
}

bool PrefixDigest::catchUp(QFile &file, quint64 written, quint64 budget)
{
    Feed &feed = *m_feed;
    if (feed.failed)
        return false;
    if (written <= m_handed)
        return true;
    {
        const std::lock_guard lock(feed.mutex);
        feed.items.push_back({m_handed, {}, &file, written, budget});
        ++feed.readBacks;
    }
    m_handed = written;
    feed.work.notify_one();
    return true;
}

bool PrefixDigest::waitHashed(std::chrono::milliseconds timeout)
{
    Feed &feed = *m_feed;
    std::unique_lock lock(feed.mutex);
    return feed.progress.wait_for(lock, timeout, [&] {
        return feed.failed || (feed.items.empty() && !feed.busy && feed.hashed.load() == m_handed);
    });
}

QByteArray PrefixDigest::result()
{
    while (!waitHashed(std::chrono::milliseconds(100))) {
    }
    if (m_sha256)
        m_sha256Result = m_sha256->result();
    return m_hash.result();
}
