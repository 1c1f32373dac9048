#include "core/browser/pairing_secret.h"

#include <QDir>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <cstring>

using namespace Qt::StringLiterals;

namespace {

constexpr char base32Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
constexpr auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString base32(const QByteArray &data)
{
    QString text;
    quint32 buffer = 0;
    int bits = 0;
    for (const char byte : data) {
        buffer = (buffer << 8) | quint8(byte);
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            text += QLatin1Char(base32Alphabet[(buffer >> bits) & 31]);
        }
    }
    if (bits > 0)
        text += QLatin1Char(base32Alphabet[(buffer << (5 - bits)) & 31]);
    return text;
}

std::optional<QByteArray> fromBase32(const QString &text)
{
    QByteArray data;
    quint32 buffer = 0;
    int bits = 0;
    for (const QChar c : text) {
        const char *at = c.unicode() < 128 ? std::strchr(base32Alphabet, char(c.toUpper().unicode())) : nullptr;
        if (!at || c.isNull())
            return std::nullopt;
        buffer = (buffer << 5) | quint32(at - base32Alphabet);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            data += char((buffer >> bits) & 0xff);
        }
    }
    // The bits after the last whole byte are zero in a code this program wrote.
    if ((buffer & ((1u << bits) - 1)) != 0)
        return std::nullopt;
    return data;
}

} // namespace

QString PairingSecret::fileName()
{
    return u"Orbalin 配对密钥"_s;
}

std::optional<QByteArray> PairingSecret::load(const QString &folder)
{
    QFile file(QDir(folder).filePath(fileName()));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return fromPairingCode(QString::fromLatin1(file.read(256)));
}

std::optional<QByteArray> PairingSecret::loadOrCreate(const QString &folder, QString *error)
{
    const QString path = QDir(folder).filePath(fileName());
    if (std::optional<QByteArray> secret = load(folder)) {
        // Another user must never read it, even when something loosened its permissions.
        if ((QFile::permissions(path) & ~(ownerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser)) != 0)
            QFile::setPermissions(path, ownerOnly);
        return secret;
    }
    const QByteArray secret = randomBytes(size);
    // Made with its final permissions from the first byte, then put in place whole.
    const QString partial = path + u".part"_s;
    QFile::remove(partial);
    QFile file(partial);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly)
        || file.write(pairingCode(secret).toLatin1() + '\n') < 0 || !file.flush()) {
        if (error)
            *error = file.errorString();
        file.remove();
        return std::nullopt;
    }
    file.close();
    // A damaged secret is replaced: the extension pairs again.
    if (QFile::exists(path) && !QFile::remove(path)) {
        if (error)
            *error = u"cannot replace %1"_s.arg(path);
        QFile::remove(partial);
        return std::nullopt;
    }
    if (!QFile::rename(partial, path)) {
        if (error)
            *error = u"cannot write %1"_s.arg(path);
        QFile::remove(partial);
        return std::nullopt;
    }
    return secret;
}

QString PairingSecret::pairingCode(const QByteArray &secret)
{
    const QString plain = base32(secret);
    QString code;
    for (qsizetype i = 0; i < plain.size(); i += 4) {
        if (i > 0)
            code += u'-';
        code += plain.mid(i, 4);
    }
    return code;
}

std::optional<QByteArray> PairingSecret::fromPairingCode(const QString &code)
{
    QString plain;
    for (const QChar c : code) {
        if (c != u'-' && !c.isSpace())
            plain += c;
    }
    std::optional<QByteArray> secret = fromBase32(plain);
    if (!secret || secret->size() != size)
        return std::nullopt;
    return secret;
}

QByteArray PairingSecret::proof(const QByteArray &secret, QByteArrayView label, const QByteArray &ownChallenge,
                                const QByteArray &otherChallenge)
{
    QMessageAuthenticationCode code(QCryptographicHash::Sha256, secret);
    code.addData(label.data(), label.size());
    code.addData(ownChallenge);
    code.addData(otherChallenge);
    return code.result();
}

bool PairingSecret::sameProof(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

QByteArray PairingSecret::randomBytes(qsizetype count)
{
    QByteArray bytes;
    bytes.reserve(count + 4);
    while (bytes.size() < count) {
        const quint32 word = QRandomGenerator::system()->generate();
        bytes.append(reinterpret_cast<const char *>(&word), sizeof word);
    }
    bytes.truncate(count);
    return bytes;
}
