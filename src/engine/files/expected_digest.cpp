/*
 * Turns a digest text, an algorithm name and hex digits joined by an equals sign, into an
 * algorithm and raw bytes. parse() finds the algorithm through name() and checks the hex against
 * length(), so a new algorithm must be added to both functions and to the list parse() walks. Text
 * that fails a step gives nullopt.
 */
#include "engine/files/expected_digest.h"

#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr std::array algorithms{ExpectedDigest::Algorithm::Sha256, ExpectedDigest::Algorithm::Sha1,
                                ExpectedDigest::Algorithm::Sha512, ExpectedDigest::Algorithm::Md5};

// ASCII only: QByteArray::fromHex() skips characters it does not know, which would shorten the
// digest unnoticed. Empty text passes here and is stopped by the length check in parse().
bool isHex(QStringView text)
{
    for (const QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    return true;
}

} // namespace

std::optional<ExpectedDigest> ExpectedDigest::parse(QStringView text)
{
    const qsizetype equals = text.indexOf(u'=');
    if (equals < 0)
        return std::nullopt;
    const QStringView type = text.left(equals);
    const QStringView hex = text.mid(equals + 1);
    for (const Algorithm algorithm : algorithms) {
        if (type.compare(name(algorithm), Qt::CaseInsensitive) != 0)
            continue;
        // Two hex characters make a byte: sha-1 needs 40 for its 20.
        if (hex.size() != 2 * length(algorithm) || !isHex(hex))
            return std::nullopt;
        return ExpectedDigest{algorithm, QByteArray::fromHex(hex.toLatin1())};
    }
    return std::nullopt;
}

QString ExpectedDigest::name(Algorithm algorithm)
{
    switch (algorithm) {
    case Algorithm::Sha256:
        return u"sha-256"_s;
    case Algorithm::Sha1:
        return u"sha-1"_s;
    case Algorithm::Sha512:
        return u"sha-512"_s;
    case Algorithm::Md5:
        return u"md5"_s;
    }
    Q_UNREACHABLE();
    return QString();
}

qsizetype ExpectedDigest::length(Algorithm algorithm)
{
    switch (algorithm) {
    case Algorithm::Sha256:
        return 32;
    case Algorithm::Sha1:
        return 20;
    case Algorithm::Sha512:
        return 64;
    case Algorithm::Md5:
        return 16;
    }
    Q_UNREACHABLE();
    return 0;
}
