#pragma once

#include "engine/files/expected_digest.h"

#include <QByteArray>

#include <memory>

// A digest fed piece by piece. libcrypto's, where the program has it: on CPUs with SHA
// instructions it hashes several times faster than Qt's own code, which matters when every
// downloaded byte goes through it.
class StreamHash final
{
public:
    explicit StreamHash(ExpectedDigest::Algorithm algorithm);
    ~StreamHash();
    Q_DISABLE_COPY_MOVE(StreamHash)

    void addData(const char *data, qsizetype length);
    // The digest of everything added; call once.
    QByteArray result();

private:
    struct State;
    std::unique_ptr<State> m_state;
};
