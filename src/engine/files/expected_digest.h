#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

// The digest a download must have when it is complete, as the site that offers the file
// publishes it.
struct ExpectedDigest
{
    enum class Algorithm { Sha256, Sha1, Sha512, Md5 };

    Algorithm algorithm = Algorithm::Sha256;
    QByteArray digest; // raw bytes, of the algorithm's length

    // "sha-256=HEX", "sha-1=HEX", "sha-512=HEX" or "md5=HEX" (type in any case, hex of the
    // algorithm's length); none for anything else.
    static std::optional<ExpectedDigest> parse(QStringView text);
    static QString name(Algorithm algorithm);
    static qsizetype length(Algorithm algorithm);
    QString name() const { return name(algorithm); }
    QString hex() const { return QString::fromLatin1(digest.toHex()); }
    friend bool operator==(const ExpectedDigest &, const ExpectedDigest &) = default;
};
