#pragma once

#include "engine/files/expected_digest.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// The add-task dialog's text read line by line: the links, each with the digest its file
// must have when the paste gives one, either on the link's own line ("<link> sha256:<hex>")
// or on a line of its own that names the link's file ("SHA256 (<name>) = <hex>", as
// "sha256sum --tag" writes it).
class PastedLinks final
{
public:
    struct Line
    {
        enum class Kind {
            Link,        // a link, with its digest when the paste gives one
            DigestLine,  // "SHA256 (<name>) = <hex>" for a link of the paste
            Invalid,     // neither a link nor a digest line
            BadDigest,   // a link followed by something that is not a digest
            Unmatched,   // a digest line naming no link's file
            Conflicting, // a digest line whose file's link already has another digest
        };
        Kind kind = Kind::Invalid;
        QString link;
        std::optional<ExpectedDigest> digest;
        friend bool operator==(const Line &, const Line &) = default;
    };

    // One entry per line of text split at line feeds, in order.
    static QList<Line> parse(QStringView text);
    // A digest as the user types or pastes it: hex digits alone, the algorithm told by their
    // number (32 MD5, 40 SHA-1, 64 SHA-256, 128 SHA-512), or with its name before it:
    // "sha256:<hex>", "sha-256:<hex>", "sha-256=<hex>" (also sha1, sha512, md5; any case).
    static std::optional<ExpectedDigest> parseDigest(QStringView text);
    // The percent-decoded last segment of the link's path; empty when the path ends with "/".
    static QString fileNameOf(const QString &link);
};
