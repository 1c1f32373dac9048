/*
 * Hashes the start of a file while its ranges arrive in any order. Both wrote() and catchUp()
 * advance m_hashed, which must equal the bytes fed to m_hash.
 */
#include "app/common/prefix_digest.h"

#include "app/common/file_io.h"

#include <algorithm>

namespace {

constexpr qsizetype readPiece = 1048576;

} // namespace

PrefixDigest::PrefixDigest(ExpectedDigest::Algorithm algorithm) : m_hash(algorithm)
{
}

PrefixDigest::~PrefixDigest() = default;

void PrefixDigest::wrote(quint64 offset, const char *data, qsizetype length)
{
    // With m_hashed at 100, a block at 300 is skipped here and left to catchUp().
    if (offset != m_hashed || length <= 0)
        return;
    m_hash.addData(data, length);
    m_hashed += quint64(length);
}

bool PrefixDigest::catchUp(QFile &file, quint64 written, quint64 budget)
{
    if (written <= m_hashed)
        return true;
    if (!m_buffer)
        m_buffer = std::make_unique<char[]>(readPiece);
    quint64 left = std::min(written - m_hashed, budget);
    while (left > 0) {
        const qsizetype piece = qsizetype(std::min<quint64>(left, readPiece));
        if (!file_io::readAt(file, m_hashed, m_buffer.get(), piece))
            return false;
        // Hashed only after a successful read, so a failure keeps digest and count in step.
        m_hash.addData(m_buffer.get(), piece);
        m_hashed += quint64(piece);
        left -= quint64(piece);
    }
    return true;
}
