/*
 * Computes a digest from data that arrives in pieces, with one of two back ends chosen at build
 * time by ORBALIN_OPENSSL_HASH. Either way the constructor maps the algorithm and starts the hash
 * in State, addData() extends it, and result() ends it.
 */
#include "engine/files/stream_hash.h"

#ifdef ORBALIN_OPENSSL_HASH

#include <openssl/evp.h>

namespace {

const EVP_MD *digestOf(ExpectedDigest::Algorithm algorithm)
{
    // There is no default label, so a compiler can warn when a new algorithm is left out here.
    switch (algorithm) {
    case ExpectedDigest::Algorithm::Sha256:
        return EVP_sha256();
    case ExpectedDigest::Algorithm::Sha1:
        return EVP_sha1();
    case ExpectedDigest::Algorithm::Sha512:
        return EVP_sha512();
    case ExpectedDigest::Algorithm::Md5:
        return EVP_md5();
    }
    Q_UNREACHABLE();
    return nullptr;
}

} // namespace

struct StreamHash::State
{
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    // EVP_MD_CTX_free() accepts null, which covers a failed allocation.
    ~State() { EVP_MD_CTX_free(context); }
};

StreamHash::StreamHash(ExpectedDigest::Algorithm algorithm) : m_state(std::make_unique<State>())
{
    // Ends the program if the digest cannot start, so the other methods can rely on a context that
    // is ready.
    if (!m_state->context || EVP_DigestInit_ex(m_state->context, digestOf(algorithm), nullptr) != 1)
        qFatal("libcrypto cannot start a digest");
}

// Defined here because unique_ptr needs the complete State to delete it.
StreamHash::~StreamHash() = default;

void StreamHash::addData(const char *data, qsizetype length)
{
    EVP_DigestUpdate(m_state->context, data, size_t(length));
}

QByteArray StreamHash::result()
{
    // Sized for the largest digest libcrypto has, then cut to the length it reports: 32 bytes for
    // SHA-256.
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_state->context, reinterpret_cast<unsigned char *>(digest.data()), &length);
    digest.truncate(qsizetype(length));
    return digest;
}

#else

#include <QCryptographicHash>

namespace {

QCryptographicHash::Algorithm qtAlgorithm(ExpectedDigest::Algorithm algorithm)
{
    // Has to cover the same algorithms as digestOf() in the other branch, or the two builds would
    // differ.
    switch (algorithm) {
    case ExpectedDigest::Algorithm::Sha256:
        return QCryptographicHash::Sha256;
    case ExpectedDigest::Algorithm::Sha1:
        return QCryptographicHash::Sha1;
    case ExpectedDigest::Algorithm::Sha512:
        return QCryptographicHash::Sha512;
    case ExpectedDigest::Algorithm::Md5:
        return QCryptographicHash::Md5;
    }
    Q_UNREACHABLE();
    return QCryptographicHash::Sha256;
}

} // namespace

struct StreamHash::State
{
    explicit State(QCryptographicHash::Algorithm algorithm) : hash(algorithm) {}
    QCryptographicHash hash;
};

StreamHash::StreamHash(ExpectedDigest::Algorithm algorithm) : m_state(std::make_unique<State>(qtAlgorithm(algorithm)))
{
}

StreamHash::~StreamHash() = default;

void StreamHash::addData(const char *data, qsizetype length)
{
    // The view only wraps the caller's bytes, without copying them.
    m_state->hash.addData(QByteArrayView(data, length));
}

QByteArray StreamHash::result()
{
    return m_state->hash.result();
}

#endif
