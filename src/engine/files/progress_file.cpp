/*
 * Turns a download's progress into bytes and back, and keeps the newest copy readable while a
 * fresh one is being written. Encoding puts a header and a payload under a checksum; decoding
 * looks for such slots first and falls back to bare records. ProgressFile drives both: open()
 * takes the lock, read() must come next because it learns where the slots lie, and write() then
 * alternates between two of them. A sequence number that grows with each successful write tells
 * which slot is newest.
 */
#include "engine/files/progress_file.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <limits>

using namespace Qt::StringLiterals;

namespace progress_file {

namespace {

constexpr QByteArrayView magic = "OBLPROG2";
// Little-endian layout: magic at 0, sequence at 8, pair base at 16, pair capacity at 24, payload
// length at 32 in four bytes, four zero bytes, then eight checksum bytes at 40.
constexpr qsizetype headerSize = 48;
// Slots start at multiples of this, which lets latestSlot() find them without an index.
constexpr quint64 alignment = 4096;

// 0 stays 0, 1 becomes 4096 and 4097 becomes 8192.
quint64 roundUp(quint64 value)
{
    return (value + alignment - 1) / alignment * alignment;
}

// The first 8 bytes of a SHA-256 over both views. Callers pass header bytes 8 to 39, which leaves
// out the magic and the checksum itself.
QByteArray checksum(QByteArrayView header, QByteArrayView payload)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(header);
    hash.addData(payload);
    return hash.result().left(8);
}

void appendText(QByteArray &out, const QByteArray &text)
{
    char length[4];
    qToLittleEndian<quint32>(quint32(text.size()), length);
    out.append(length, 4);
    out.append(text);
}

// Reads from a payload; every read checks the bounds.
class Reader
{
public:
    explicit Reader(QByteArrayView data) : m_data(data) {}
    bool u32(quint32 *value)
    {
        return take(4, [&](const char *p) { *value = qFromLittleEndian<quint32>(p); });
    }
    bool u64(quint64 *value)
    {
        return take(8, [&](const char *p) { *value = qFromLittleEndian<quint64>(p); });
    }
    bool text(QByteArray *value)
    {
        quint32 length = 0;
        return u32(&length) && take(length, [&](const char *p) { *value = QByteArray(p, qsizetype(length)); });
    }
    bool atEnd() const { return m_at == m_data.size(); }

private:
    template<typename Use>
    bool take(quint64 size, Use use)
    {
        // Comparing with what is left, instead of adding size to m_at, cannot overflow however
        // large a stored length is. A refused read does not move m_at.
        if (size > quint64(m_data.size() - m_at))
            return false;
        use(m_data.data() + m_at);
        m_at += qsizetype(size);
        return true;
    }
    QByteArrayView m_data;
    qsizetype m_at = 0;
};

struct Slot
{
    quint64 sequence = 0;
    quint64 position = 0;
    quint64 pairBase = 0;
    quint64 pairCapacity = 0;
    Snapshot snapshot;
};

std::optional<Slot> slotAt(const QByteArray &data, qsizetype position)
{
    const QByteArrayView header = QByteArrayView(data).sliced(position);
    if (header.size() < headerSize || !header.startsWith(magic))
        return std::nullopt;
    const quint32 length = qFromLittleEndian<quint32>(header.data() + 32);
    // Must come before the slicing below, which requires the range to lie inside the header view.
    if (length > quint64(header.size() - headerSize))
        return std::nullopt;
    const QByteArrayView payload = header.sliced(headerSize, length);
    // A write cut short leaves a slot whose bytes do not match its checksum; it is dropped here,
    // before its fields are used.
    if (checksum(header.sliced(8, 32), payload) != header.sliced(40, 8))
        return std::nullopt;
    Slot slot;
    slot.sequence = qFromLittleEndian<quint64>(header.data() + 8);
    slot.pairBase = qFromLittleEndian<quint64>(header.data() + 16);
    slot.pairCapacity = qFromLittleEndian<quint64>(header.data() + 24);
    slot.position = quint64(position);
    Reader reader(payload);
    QByteArray link;
    quint32 count = 0;
    if (!reader.u64(&slot.snapshot.fileSize) || !reader.text(&link) || !reader.text(&slot.snapshot.validator.etag)
        || !reader.text(&slot.snapshot.validator.lastModified) || !reader.u32(&count))
        return std::nullopt;
    slot.snapshot.link = QString::fromUtf8(link);
    // The stored count only sizes a reservation, capped at 1,048,576 entries. The loop below fails
    // by itself when the payload runs out before the count does.
    slot.snapshot.workers.reserve(qsizetype(std::min<quint32>(count, 1u << 20)));
    for (quint32 i = 0; i < count; ++i) {
        ByteRange worker;
        if (!reader.u64(&worker.startPos) || !reader.u64(&worker.process) || !reader.u64(&worker.endPos))
            return std::nullopt;
        slot.snapshot.workers.append(worker);
    }
    if (!reader.atEnd())
        return std::nullopt;
    return slot;
}

// The intact slot written last, if any.
std::optional<Slot> latestSlot(const QByteArray &data)
{
    std::optional<Slot> latest;
    for (qsizetype position = 0; position < data.size(); position += qsizetype(alignment)) {
        std::optional<Slot> slot = slotAt(data, position);
        // Slots of an earlier, smaller pair may still lie in the file; their lower sequence makes
        // them lose. On a tie the one nearer the start stays.
        if (slot && (!latest || slot->sequence > latest->sequence))
            latest = std::move(slot);
    }
    return latest;
}

// Empty data gives a snapshot without workers, not an error, so ProgressFile::read() deals with an
// empty file itself.
std::optional<Snapshot> decodeRecords(const QByteArray &data, QString *error)
{
    if (data.size() % recordSize != 0) {
        if (error)
            *error = u"the file ends inside a record (%1 bytes)"_s.arg(data.size());
        return std::nullopt;
    }
    Snapshot snapshot;
    snapshot.workers.reserve(data.size() / recordSize);
    for (qsizetype at = 0; at < data.size(); at += recordSize) {
        const char *record = data.constData() + at;
        snapshot.workers.append({qFromLittleEndian<quint64>(record), qFromLittleEndian<quint64>(record + 8),
                                 qFromLittleEndian<quint64>(record + 16)});
    }
    return snapshot;
}

} // namespace

void appendRecord(QByteArray &out, const ByteRange &worker)
{
    char record[recordSize];
    qToLittleEndian<quint64>(worker.startPos, record);
    qToLittleEndian<quint64>(worker.process, record + 8);
    qToLittleEndian<quint64>(worker.endPos, record + 16);
    out.append(record, recordSize);
}

std::optional<Snapshot> decodeSnapshot(const QByteArray &data, QString *error)
{
    // Slots come first because a file that begins with bare records may have slots written after
    // them.
    if (std::optional<Slot> slot = latestSlot(data))
        return std::move(slot->snapshot);
    // The first layout's first record starts at offset 0: its first bytes are zeros, never the magic.
    if (data.startsWith(magic)) {
        if (error)
            *error = u"no intact copy of the progress in %1 bytes"_s.arg(data.size());
        return std::nullopt;
    }
    return decodeRecords(data, error);
}

std::optional<QList<ByteRange>> decode(const QByteArray &data, QString *error)
{
    std::optional<Snapshot> snapshot = decodeSnapshot(data, error);
    if (!snapshot)
        return std::nullopt;
    return std::move(snapshot->workers);
}

QByteArray encodeSlot(const Snapshot &snapshot, quint64 sequence, quint64 pairBase, quint64 pairCapacity)
{
    QByteArray payload;
    // One UTF-16 unit of the link takes at most three bytes in UTF-8.
    payload.reserve(64 + snapshot.link.size() * 3 + snapshot.workers.size() * recordSize);
    char number[8];
    qToLittleEndian<quint64>(snapshot.fileSize, number);
    payload.append(number, 8);
    appendText(payload, snapshot.link.toUtf8());
    appendText(payload, snapshot.validator.etag);
    appendText(payload, snapshot.validator.lastModified);
    qToLittleEndian<quint32>(quint32(snapshot.workers.size()), number);
    payload.append(number, 4);
    for (const ByteRange &worker : snapshot.workers)
        appendRecord(payload, worker);

    QByteArray slot(headerSize, '\0');
    // Points into slot's buffer, so the header has to be complete before the append below, which
    // may move that buffer.
    char *header = slot.data();
    std::memcpy(header, magic.data(), size_t(magic.size()));
    qToLittleEndian<quint64>(sequence, header + 8);
    qToLittleEndian<quint64>(pairBase, header + 16);
    qToLittleEndian<quint64>(pairCapacity, header + 24);
    qToLittleEndian<quint32>(quint32(payload.size()), header + 32);
    // Computed once the fields it covers are in place; slotAt() checks the same 32 header bytes
    // and payload.
    const QByteArray sum = checksum(QByteArrayView(slot).sliced(8, 32), payload);
    std::memcpy(header + 40, sum.constData(), 8);
    slot.append(payload);
    return slot;
}

// For a file of 100 bytes, ranges 0 to 49 and 50 to 99 take next from 0 to 50 to 100, which
// matches. A gap, an overlap or a swapped pair fails the startPos test.
bool tilesFile(const QList<ByteRange> &workers, quint64 fileSize)
{
    if (workers.isEmpty() || fileSize == 0)
        return false;
    quint64 next = 0;
    for (const ByteRange &worker : workers) {
        // Testing endPos against fileSize here keeps endPos + 1 below from wrapping to 0.
        if (worker.startPos != next || worker.endPos < worker.startPos || worker.endPos >= fileSize)
            return false;
        // The position may stand one past its range, with nothing left to fetch: for 0 to 49, 50
        // is accepted and 51 is not.
        if (worker.process < worker.startPos || worker.process > worker.endPos + 1)
            return false;
        next = worker.endPos + 1;
    }
    return next == fileSize;
}

bool isOurLayout(const QByteArray &data)
{
    // The magic is enough even when no checksum matches, so a damaged progress file is still
    // recognised.
    if (data.isEmpty() || data.startsWith(magic))
        return true;
    // Bare records of the first layout: ranges that follow each other from byte 0.
    const std::optional<Snapshot> records = decodeRecords(data, nullptr);
    if (!records)
        return false;
    // Bare records carry no file size, so unlike tilesFile() this cannot check where the last
    // range ends. An endPos at the maximum is refused because the next expected start would wrap
    // to 0.
    quint64 next = 0;
    for (const ByteRange &worker : records->workers) {
        if (worker.startPos != next || worker.endPos < worker.startPos || worker.process < worker.startPos
            || worker.process > worker.endPos + 1 || worker.endPos == std::numeric_limits<quint64>::max())
            return false;
        next = worker.endPos + 1;
    }
    return true;
}

} // namespace progress_file

ProgressFile::ProgressFile(const QString &path) : m_file(path)
{
}

file_io::Lock ProgressFile::open(QString *error)
{
    // Has to be asked before the open, which creates a missing file.
    m_created = !QFile::exists(m_file.fileName());
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        *error = m_file.errorString();
        return file_io::Lock::Failed;
    }
    int code = 0;
    const file_io::Lock lock = file_io::tryLock(m_file, &code);
    if (lock == file_io::Lock::Failed)
        *error = file_io::errorText(code);
    // Without the lock the file does not stay open. The error text is set only for Failed, so a
    // caller has to look at the result and not at the text.
    if (lock != file_io::Lock::Taken)
        m_file.close();
    return lock;
}

std::optional<progress_file::Snapshot> ProgressFile::read(QString *error)
{
    m_file.seek(0);
    const QByteArray data = m_file.readAll();
    m_end = quint64(data.size());
    m_ours = progress_file::isOurLayout(data);
    const std::optional<progress_file::Slot> slot = progress_file::latestSlot(data);
    // The pair is taken over only when the slot lies where its own header says. With base 0 and
    // capacity 4096, a latest copy at 0 makes slot 1 the next target, and one at 4096 makes it
    // slot 0.
    if (slot && (slot->position == slot->pairBase || slot->position == slot->pairBase + slot->pairCapacity)) {
        // Go on with the pair in use, writing over its older copy first.
        m_sequence = slot->sequence;
        m_base = slot->pairBase;
        m_capacity = slot->pairCapacity;
        m_next = slot->position == m_base ? 1 : 0;
    } else {
        // Anything else stays untouched until a first copy of our own is on the disk after it.
        m_sequence = slot ? slot->sequence : 0;
        m_base = progress_file::roundUp(m_end);
        m_capacity = 0;
        m_next = 0;
    }
    if (data.isEmpty())
        return std::nullopt;
    return progress_file::decodeSnapshot(data, error);
}

int ProgressFile::write(const progress_file::Snapshot &snapshot)
{
    const quint64 sequence = m_sequence + 1;
    // Sequence, base and capacity have fixed widths, so zeros in their place give the final size
    // before the pair is chosen.
    const quint64 size = quint64(progress_file::encodeSlot(snapshot, 0, 0, 0).size());
    if (m_capacity == 0 || size > m_capacity) {
        // A new pair beyond everything written so far: the latest copy is never overwritten.
        const quint64 base = m_capacity == 0 ? m_base
                                             : progress_file::roundUp(std::max(m_end, m_base + 2 * m_capacity));
        // Twice the present size leaves room to grow before another move. If a 5000-byte slot
        // outgrows a pair at 0 with capacity 4096 and m_end is at most 8192, the new base is 8192
        // and the capacity 12288, so the second slot starts at 20480.
        m_capacity = progress_file::roundUp(std::max<quint64>(2 * size, progress_file::alignment));
        m_base = base;
        m_next = 0;
    }
    const QByteArray slot = progress_file::encodeSlot(snapshot, sequence, m_base, m_capacity);
    const quint64 position = m_base + quint64(m_next) * m_capacity;
    // On failure the sequence and m_next stay as they are, so the next attempt aims at the same
    // slot again and the last good copy is left alone.
    if (const int error = file_io::writeAt(m_file, position, slot.constData(), slot.size()))
        return error;
    if (const int error = file_io::syncData(m_file))
        return error;
    // Reached only after the sync, so a copy counts as the latest once the system has reported it
    // stored.
    m_sequence = sequence;
    m_next ^= 1;
    m_end = std::max(m_end, position + quint64(slot.size()));
    return 0;
}

bool ProgressFile::remove()
{
    m_file.close();
    return m_file.remove();
}
