/*
 * Reads pasted text into links and digests in two passes. The first sorts each row into a link, a
 * digest line, a link with a digest behind it, or none of these, and collects the file names of
 * digest lines. The second hands those digests to the links they name, so a digest line may stand
 * before or after its link. parseDigest serves both a digest typed alone and the tail of a link's
 * row.
 */
#include "core/tasks/pasted_links.h"

#include "core/tasks/url_pattern.h"

#include <QRegularExpression>
#include <QUrl>

#include <array>

using namespace Qt::StringLiterals;

namespace {

using Algorithm = ExpectedDigest::Algorithm;

constexpr std::array algorithms{Algorithm::Sha256, Algorithm::Sha1, Algorithm::Sha512, Algorithm::Md5};

// "sha256" and "sha-256" alike, any case.
std::optional<Algorithm> algorithmNamed(QStringView name)
{
    for (const Algorithm algorithm : algorithms) {
        const QString full = ExpectedDigest::name(algorithm);
        if (name.compare(full, Qt::CaseInsensitive) == 0
            || name.compare(QString(full).remove(u'-'), Qt::CaseInsensitive) == 0)
            return algorithm;
    }
    return std::nullopt;
}

std::optional<ExpectedDigest> fromHex(Algorithm algorithm, QStringView hex)
{
    static const QRegularExpression hexDigits(u"^[0-9A-Fa-f]+$"_s);
    // The length is in bytes at two hex digits each, so 32 bytes need 64 digits. The pattern must
    // pass before fromHex, which skips characters that are not hex instead of failing.
    if (hex.size() != 2 * ExpectedDigest::length(algorithm) || !hexDigits.match(hex.toString()).hasMatch())
        return std::nullopt;
    return ExpectedDigest{algorithm, QByteArray::fromHex(hex.toLatin1())};
}

// What follows a link reads as a try at a digest, rather than as a blank inside the link.
bool looksLikeDigest(QStringView text)
{
    // After an algorithm name anything counts as a try, so "md5:xyz" becomes BadDigest. Bare hex
    // needs 16 digits, so a short word such as "cafe" leaves the row Invalid.
    static const QRegularExpression pattern(u"^(?:(?:sha-?(?:1|256|512)|md5)[:=]\\S*|[0-9a-f]{16,})$"_s,
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(text.toString()).hasMatch();
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

} // namespace

std::optional<ExpectedDigest> PastedLinks::parseDigest(QStringView text)
{
    text = text.trimmed();
    qsizetype separator = 0;
    while (separator < text.size() && text[separator] != u':' && text[separator] != u'=')
        ++separator;
    if (separator == text.size())
        separator = -1;
    if (separator < 0) {
        // Without a name the digit count picks the algorithm, which works because no two of these
        // digests share a length.
        for (const Algorithm algorithm : algorithms)
            if (text.size() == 2 * ExpectedDigest::length(algorithm))
                return fromHex(algorithm, text);
        return std::nullopt;
    }
    const std::optional<Algorithm> algorithm = algorithmNamed(text.left(separator).trimmed());
    if (!algorithm)
        return std::nullopt;
    return fromHex(*algorithm, text.mid(separator + 1).trimmed());
}

QString PastedLinks::fileNameOf(const QString &link)
{
    return QUrl(link).fileName(QUrl::FullyDecoded);
}

QList<PastedLinks::Line> PastedLinks::parse(QStringView text)
{
    // The greedy name group runs to the last ")" that still has "=" and hex digits after it, so
    // "SHA256 (a (1).zip) = ..." yields "a (1).zip".
    static const QRegularExpression tagLine(u"^\\s*([A-Za-z0-9-]+)\\s*\\((.+)\\)\\s*=\\s*([0-9A-Fa-f]+)\\s*$"_s);
    QList<Line> lines;
    QList<std::pair<QString, ExpectedDigest>> named; // digest lines: file name, digest
    for (const QStringView row : text.split(u'\n')) {
        Line line;
        const QString whole = row.toString();
        if (isValidLink(whole)) {
            line = {Line::Kind::Link, whole, std::nullopt};
        } else if (const QRegularExpressionMatch tag = tagLine.match(whole); tag.hasMatch()) {
            const std::optional<Algorithm> algorithm = algorithmNamed(tag.capturedView(1));
            // An unknown algorithm or a wrong digit count leaves the row Invalid, and nothing is
            // added to named.
            line.digest = algorithm ? fromHex(*algorithm, tag.capturedView(3)) : std::nullopt;
            if (line.digest) {
                line.kind = Line::Kind::DigestLine;
                named.append({tag.captured(2), *line.digest});
            }
        } else {
            // "<link> <digest>": the link is valid on its own, the rest after blanks is a digest.
            qsizetype end = row.size();
            while (end > 0 && isBlank(row[end - 1]))
                --end;
            qsizetype split = end;
            while (split > 0 && !isBlank(row[split - 1]))
                --split;
            qsizetype linkEnd = split;
            while (linkEnd > 0 && isBlank(row[linkEnd - 1]))
                --linkEnd;
            if (linkEnd > 0 && linkEnd < split) {
                const QString link = row.left(linkEnd).toString();
                const QStringView tail = row.mid(split, end - split);
                if (isValidLink(link) && looksLikeDigest(tail)) {
                    line.link = link;
                    line.digest = parseDigest(tail);
                    line.kind = line.digest ? Line::Kind::Link : Line::Kind::BadDigest;
                }
            }
        }
        lines.append(line);
    }

    // A digest line goes to every link of the paste whose file it names.
    qsizetype next = 0;
    for (Line &line : lines) {
        if (line.kind != Line::Kind::DigestLine)
            continue;
        // The n-th digest line owns the n-th entry of named, as both were added together. A line's
        // kind changes only after its entry is taken, which keeps the two in step.
        const auto &[name, digest] = named.at(next++);
        bool matched = false;
        for (Line &link : lines) {
            if (link.kind != Line::Kind::Link || fileNameOf(link.link) != name)
                continue;
            matched = true;
            // A link keeps the digest it got first. The loop goes on after a conflict, so other
            // links to the same file name can still receive this digest.
            if (link.digest && *link.digest != digest)
                line.kind = Line::Kind::Conflicting;
            else
                link.digest = digest;
        }
        if (!matched)
            line.kind = Line::Kind::Unmatched;
    }
    return lines;
}
