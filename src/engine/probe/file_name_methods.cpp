/*
 * Finds a name for a download by trying four sources in turn: the Content-Disposition header, a
 * disposition carried in the query, the last path segment, and a name made from the time and
 * content type. deriveFileName runs the chain and stops at the first name that is not empty, so an
 * empty QString is how a method says it found nothing. The names are returned as the server gave
 * them; no method here checks them against file system rules.
 */
#include "engine/probe/file_name_methods.h"

#include "engine/net/response_headers.h"
#include "engine/probe/link_probe_error.h"
#include "engine/text/log_format.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Header values are mostly ASCII; raw UTF-8 names are common, anything else is read as Latin-1.
QString headerText(const QByteArray &value)
{
    // Invalid UTF-8 shows up as replacement characters, which is the sign to read the bytes again
    // as Latin-1.
    const QString utf8 = QString::fromUtf8(value);
    return utf8.contains(QChar::ReplacementCharacter) ? QString::fromLatin1(value) : utf8;
}

// The value of the plain filename parameter: a quoted string (backslash escapes, semicolons
// inside) or a token up to the next semicolon.
std::optional<QString> plainFileNameParameter(const QString &value)
{
    // The parameter must open the value or follow a semicolon, so "xfilename=" does not match; nor
    // does "filename*=", because of the star.
    static const QRegularExpression start(u"(?:^|;)\\s*filename\\s*=\\s*"_s, QRegularExpression::CaseInsensitiveOption);
    for (qsizetype from = 0; from < value.size();) {
        const QRegularExpressionMatch match = start.match(value, from);
        if (!match.hasMatch())
            return std::nullopt;
        // Skip matches inside a quoted value of an earlier parameter.
        const qsizetype at = match.capturedStart();
        bool quoted = false;
        // Counts quotes from the start of the value up to the match; an odd number means the match
        // lies inside a quoted text. For name="a; filename=b"; filename="c" the first match is
        // skipped and c is found.
        for (qsizetype i = 0; i < at; ++i) {
            if (value[i] == u'\\' && quoted)
                ++i;
            else if (value[i] == u'"')
                quoted = !quoted;
        }
        if (quoted) {
            from = match.capturedEnd();
            continue;
        }
        qsizetype i = match.capturedEnd();
        if (i < value.size() && value[i] == u'"') {
            QString name;
            for (++i; i < value.size() && value[i] != u'"'; ++i) {
                // A backslash is dropped and the character after it kept, so an escaped quote does
                // not end the name.
                if (value[i] == u'\\' && i + 1 < value.size())
                    ++i;
                name += value[i];
            }
            return name;
        }
        // Without a further semicolon the length is -1, which takes the rest of the value.
        const qsizetype end = value.indexOf(u';', i);
        return value.mid(i, end < 0 ? -1 : end - i).trimmed();
    }
    return std::nullopt;
}

QString stripQuotes(QString text)
{
    while (!text.isEmpty() && (text.front() == u'"' || text.front() == u'\''))
        text.remove(0, 1);
    while (!text.isEmpty() && (text.back() == u'"' || text.back() == u'\''))
        text.chop(1);
    return text;
}

} // namespace

QString fileNameFromContentDisposition(const std::optional<QByteArray> &header)
{
    if (!header) {
        SPDLOG_INFO("方法1获取文件名失败, KeyError or IndexError:{}", "'content-disposition'");
        return QString();
    }
    const QString value = headerText(*header);
    QString name;
    if (value.contains(u"filename*"_s)) {
        static const QRegularExpression extended(u"filename\\*\\s*=\\s*([^;]+)"_s,
                                                 QRegularExpression::CaseInsensitiveOption);
        if (const QRegularExpressionMatch match = extended.match(value); match.hasMatch()) {
            QString encoded = match.captured(1);
            // The extended form is charset'language'text. UTF-8''a%20b.txt is cut after the second
            // quote mark and decodes to "a b.txt". With fewer than two marks the whole text is
            // decoded.
            if (encoded.count(u'\'') >= 2) {
                const qsizetype first = encoded.indexOf(u'\'');
                encoded = encoded.mid(encoded.indexOf(u'\'', first + 1) + 1);
            }
            name = QString::fromUtf8(QByteArray::fromPercentEncoding(encoded.toUtf8()));
        }
    }
    // The plain parameter is only a fallback for when the extended one gave no name.
    if (name.isEmpty() && value.contains(u"filename"_s)) {
        // Without any double quote in the header the looser pattern below is used instead, which
        // also takes a name in single quotes.
        if (const std::optional<QString> quoted = plainFileNameParameter(value); quoted && value.contains(u'"'))
            name = *quoted;
        else {
            static const QRegularExpression plain(u"filename\\s*=\\s*[\"']?([^\"';]+)[\"']?"_s,
                                                  QRegularExpression::CaseInsensitiveOption);
            if (const QRegularExpressionMatch match = plain.match(value); match.hasMatch())
                name = match.captured(1);
        }
    }
    // Removes quotes left at the ends: filename*="UTF-8''a.txt" arrives here as a.txt with a
    // trailing quote.
    name = stripQuotes(name);
    if (name.isEmpty()) {
        SPDLOG_INFO("方法1获取文件名失败, KeyError or IndexError:{}", "");
        return QString();
    }
    SPDLOG_DEBUG("方法1获取文件名成功, 文件名:{}", name);
    return name;
}

QString fileNameFromQuery(const QUrl &finalUrl)
{
    QString disposition;
    // The query stays encoded until it is split, so an escaped "&" or "=" inside a value does not
    // break the pair.
    const QByteArray query = finalUrl.query(QUrl::FullyEncoded).toLatin1();
    for (const QByteArray &pair : query.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        if (equals < 0)
            continue;
        auto decode = [](QByteArray text) {
            // Plus signs become spaces before the escapes are decoded, so a real plus written as
            // %2B survives.
            return QString::fromUtf8(QByteArray::fromPercentEncoding(text.replace('+', ' ')));
        };
        const QString value = decode(pair.mid(equals + 1));
        if (decode(pair.left(equals)) == u"response-content-disposition"_s && !value.isEmpty()) {
            disposition = value;
            break;
        }
    }
    // The name may be escaped once more inside the disposition. filename%3D%22a%2520b.txt%22
    // became filename="a%20b.txt" above, and this second pass makes it filename="a b.txt".
    QString name = QString::fromUtf8(QByteArray::fromPercentEncoding(disposition.toUtf8()));
    // 9 is the length of "filename=". Without that text the whole value serves as the name.
    if (const qsizetype at = name.lastIndexOf(u"filename="_s); at >= 0)
        name = name.mid(at + 9);
    // Quotes are removed only as a matching pair, and the size check keeps a single quote
    // character from counting as both ends.
    if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
        name = name.mid(1, name.size() - 2);
    else if (name.size() >= 2 && name.startsWith(u'\'') && name.endsWith(u'\''))
        name = name.mid(1, name.size() - 2);
    if (name.isEmpty()) {
        SPDLOG_INFO("方法2获取文件名失败, KeyError or IndexError:{}", "");
        return QString();
    }
    SPDLOG_DEBUG("方法2获取文件名成功, 文件名:{}", name);
    return name;
}

QString fileNameFromPath(const QString &finalAddress)
{
    // Not through QUrl: it would decode some escapes and add others.
    QStringView path = finalAddress;
    if (const qsizetype end = path.indexOf(u'#'); end >= 0)
        path = path.left(end);
    if (const qsizetype end = path.indexOf(u'?'); end >= 0)
        path = path.left(end);
    if (const qsizetype scheme = path.indexOf(u"://"); scheme >= 0) {
        // The search starts behind "://", so an address without a path gives an empty name and not
        // its host.
        const qsizetype slash = path.indexOf(u'/', scheme + 3);
        path = slash < 0 ? QStringView() : path.sliced(slash);
    }
    const QString raw = path.sliced(path.lastIndexOf(u'/') + 1).toString();
    // Escapes are read as UTF-8, as browsers do; a segment that is no UTF-8 then stays as written.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder works only when its result is converted to a QString, so hasError() means
    // something only after this line.
    QString name = utf8(QByteArray::fromPercentEncoding(raw.toUtf8()));
    if (utf8.hasError())
        name = raw;
    if (name.isEmpty()) {
        SPDLOG_DEBUG("方法3获取文件名失败, 文件名为空");
        SPDLOG_INFO("获取文件名失败, 错误:{}", "");
        return QString();
    }
    SPDLOG_DEBUG("方法3获取文件名成功, 文件名:{}", name);
    return name;
}

QString generatedFileName(const QByteArray &contentType, qint64 secondsSinceEpoch)
{
    const QString type = headerText(contentType);
    // "image/png" at second 1700000000 gives "downloaded_file1700000000.png"; a type without a
    // slash is used whole.
    const QString name = u"downloaded_file"_s + QString::number(secondsSinceEpoch) + u'.'
                         + type.mid(type.lastIndexOf(u'/') + 1);
    SPDLOG_DEBUG("方法4获取文件名成功, 文件名:{}", name);
    return name;
}

std::expected<QString, LinkProbeError> deriveFileName(const QString &finalAddress, const ResponseHeaders &headers,
                                                      qint64 secondsSinceEpoch)
{
    const QUrl finalUrl(finalAddress);
    // The order is the priority: a name the server states outright beats one read from the
    // address.
    if (QString name = fileNameFromContentDisposition(headers.value("content-disposition")); !name.isEmpty())
        return name;
    if (QString name = fileNameFromQuery(finalUrl); !name.isEmpty())
        return name;
    if (QString name = fileNameFromPath(finalAddress); !name.isEmpty())
        return name;
    const std::optional<QByteArray> contentType = headers.value("content-type");
    // The generated name needs a type for its ending, so without the header the chain ends in an
    // error marked permanent.
    if (!contentType)
        return std::unexpected(LinkProbeError(u"'content-type'"_s, TaskError::Kind::Permanent));
    return generatedFileName(*contentType, secondsSinceEpoch);
}
