#pragma once

#include "engine/files/stream_hash.h"

#include <QFile>

#include <chrono>
#include <memory>

// The digest of a file whose ranges are written out of order, kept over its contiguous
// written prefix on a thread of its own, so that hashing runs beside the transfer. Bytes
// written right at the prefix's end are handed over from memory as they go by; bytes that
// were written ahead of it are read back from the file, once, when the prefix reaches them.
// A file written in order is never read. Every method but the thread's own work is called
// on one thread, the transfer's.
class PrefixDigest final
{
public:
    // With alsoSha256, a SHA-256 is computed beside a digest of another algorithm.
    explicit PrefixDigest(ExpectedDigest::Algorithm algorithm, bool alsoSha256 = false);
    // Stops the thread, also half-way through bytes still to hash.
    ~PrefixDigest();
    Q_DISABLE_COPY_MOVE(PrefixDigest)

    // data was written at offset.
    void wrote(quint64 offset, const char *data, qsizetype length);
    // Bytes [0, hashed()) are in the digest.
    quint64 hashed() const;
    // Every byte of file before written is on it: what the digest was not handed from memory
    // is read back by its thread, at most budget bytes at a time. False once a read failed.
    bool catchUp(QFile &file, quint64 written, quint64 budget);
    // Waits at most timeout for the thread to hash all it was handed; true when it has, or
    // when a read failed (catchUp tells).
    bool waitHashed(std::chrono::milliseconds timeout);
    // The digest of [0, hashed()), once everything handed over is hashed; call once.
    QByteArray result();
    // The SHA-256 computed beside another algorithm's digest, after result(); else empty.
    QByteArray sha256() const { return m_sha256Result; }

private:
    struct Feed;
    void run();

    std::unique_ptr<Feed> m_feed;
    StreamHash m_hash;                    // the thread's
    std::unique_ptr<StreamHash> m_sha256; // the thread's, beside m_hash
    QByteArray m_sha256Result;
    quint64 m_handed = 0; // end of the bytes given to the thread, from memory or to read back
};
