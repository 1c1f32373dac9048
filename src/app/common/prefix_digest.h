#pragma once

#include "app/common/stream_hash.h"

#include <QFile>

#include <memory>

// The digest of a file whose ranges are written out of order, kept over its contiguous
// written prefix. Bytes written right at the prefix's end are hashed as they go by; bytes
// that were written ahead of it are read back from the file, once, when the prefix reaches
// them. A file written in order is never read.
class PrefixDigest final
{
public:
    explicit PrefixDigest(ExpectedDigest::Algorithm algorithm);
    ~PrefixDigest();
    Q_DISABLE_COPY_MOVE(PrefixDigest)

    // data was written at offset.
    void wrote(quint64 offset, const char *data, qsizetype length);
    // Bytes [0, hashed()) are in the digest.
    quint64 hashed() const { return m_hashed; }
    // Reads and hashes at most budget bytes of [hashed(), written) from file, where every
    // byte before written is on it. False when the file cannot be read.
    bool catchUp(QFile &file, quint64 written, quint64 budget);
    // The digest of [0, hashed()); call once.
    QByteArray result() { return m_hash.result(); }

private:
    StreamHash m_hash;
    quint64 m_hashed = 0;
    std::unique_ptr<char[]> m_buffer;
};
