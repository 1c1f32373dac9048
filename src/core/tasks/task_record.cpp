/*
 * Writes a task as one line, a Python-style dict literal, and reads such a line back. toLine()
 * passes its texts through quote(), whose escapes Reader::text() undoes. fromLine() steps a Reader
 * through the line, which keeps the position between calls. Keys may come in any order, but an
 * unknown, repeated or missing one refuses the whole line, so a caller never gets a half-filled
 * record.
 */
#include "core/tasks/task_record.h"

#include <QChar>
#include <QRegularExpression>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// Of all the separators only the plain space passes; a no-break space is written as "\xa0".
// Control characters and line separators fail as well, which keeps a record on one line.
bool isPrintable(char32_t c)
{
    if (c == U' ')
        return true;
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Separator_Space:
        return false;
    default:
        return true;
    }
}

void appendEscaped(QString &out, char32_t c)
{
    if (c < 0x100)
        out += u"\\x"_s + QString::number(uint(c), 16).rightJustified(2, u'0');
    else if (c < 0x10000)
        out += u"\\u"_s + QString::number(uint(c), 16).rightJustified(4, u'0');
    else
        out += u"\\U"_s + QString::number(uint(c), 16).rightJustified(8, u'0');
}

// A small reader for the literal form: dict, quoted texts, decimal integers.
class Reader
{
public:
    // Only a view is kept, so the text must outlive the reader.
    explicit Reader(QStringView text) : m_text(text) {}

    void skipBlanks()
    {
        // Line breaks are not blanks: only atEnd() passes them, so a dict cannot run over several
        // lines.
        while (m_pos < m_text.size() && (m_text[m_pos] == u' ' || m_text[m_pos] == u'\t'))
            ++m_pos;
    }

    // On a mismatch only blanks are consumed, so the caller can try another character at the same
    // place, as fromLine() does with "," and then "}".
    bool take(QChar c)
    {
        skipBlanks();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    bool atEnd()
    {
        skipBlanks();
        while (m_pos < m_text.size() && (m_text[m_pos] == u'\r' || m_text[m_pos] == u'\n'))
            ++m_pos;
        return m_pos == m_text.size();
    }

    // Fails on a missing quote, a raw line break or a cut-off escape. The position is then
    // somewhere inside the text, so the caller has to give up the line.
    std::optional<QString> text()
    {
        skipBlanks();
        if (m_pos >= m_text.size())
            return std::nullopt;
        const QChar delimiter = m_text[m_pos];
        if (delimiter != u'\'' && delimiter != u'"')
            return std::nullopt;
        ++m_pos;
        QString out;
        while (m_pos < m_text.size()) {
            const QChar c = m_text[m_pos++];
            if (c == delimiter)
                return out;
            if (c == u'\r' || c == u'\n')
                return std::nullopt;
            if (c != u'\\') {
                out += c;
                continue;
            }
            if (m_pos >= m_text.size())
                return std::nullopt;
            const QChar e = m_text[m_pos++];
            switch (e.unicode()) {
            case u'\\':
                out += u'\\';
                break;
            case u'\'':
                out += u'\'';
                break;
            case u'"':
                out += u'"';
                break;
            case u't':
                out += u'\t';
                break;
            case u'n':
                out += u'\n';
                break;
            case u'r':
                out += u'\r';
                break;
            case u'a':
                out += u'\a';
                break;
            case u'b':
                out += u'\b';
                break;
            case u'f':
                out += u'\f';
                break;
            case u'v':
                out += u'\v';
                break;
            case u'0':
                out += QChar(0);
                break;
            case u'x':
            case u'u':
            case u'U': {
                const int digits = e == u'x' ? 2 : e == u'u' ? 4 : 8;
                // mid() would quietly return fewer digits at the end of the text, so the length is
                // checked first.
                if (m_pos + digits > m_text.size())
                    return std::nullopt;
                bool ok = false;
                const uint code = m_text.mid(m_pos, digits).toUInt(&ok, 16);
                // 0x10FFFF is the last Unicode code point. Those above 0xFFFF become a surrogate
                // pair in fromUcs4.
                if (!ok || code > 0x10FFFF)
                    return std::nullopt;
                m_pos += digits;
                const char32_t c32 = code;
                out += QString::fromUcs4(&c32, 1);
                break;
            }
            default:
                // An unknown escape keeps its backslash.
                out += u'\\';
                out += e;
            }
        }
        // The text ended before its closing quote.
        return std::nullopt;
    }

    std::optional<int> integer()
    {
        skipBlanks();
        const qsizetype start = m_pos;
        if (m_pos < m_text.size() && (m_text[m_pos] == u'-' || m_text[m_pos] == u'+'))
            ++m_pos;
        // isDigit() also accepts the digits of other scripts; the limit of 128 leaves only 0 to 9.
        while (m_pos < m_text.size() && m_text[m_pos].isDigit() && m_text[m_pos].unicode() < 128)
            ++m_pos;
        bool ok = false;
        // toInt() also refuses a lone sign, no digits at all and values outside int, such as
        // 2147483648.
        const int value = m_text.mid(start, m_pos - start).toInt(&ok);
        return ok ? std::optional<int>(value) : std::nullopt;
    }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
};

// 64 lower-case hex digits, as toLine writes them; empty for anything else.
QByteArray sha256Of(const QString &hex)
{
    static const QRegularExpression pattern(u"^[0-9a-f]{64}$"_s);
    return pattern.match(hex).hasMatch() ? QByteArray::fromHex(hex.toLatin1()) : QByteArray();
}

} // namespace

QString TaskRecord::quote(QStringView text)
{
    // Double quotes are used only when the text has a single quote and no double one, so a double
    // quote never needs escaping: it's becomes "it's", while a'b"c becomes 'a\'b"c'.
    const QChar delimiter = text.contains(u'\'') && !text.contains(u'"') ? u'"' : u'\'';
    QString out;
    out.reserve(text.size() + 2);
    out += delimiter;
    // Works on whole code points, so a character stored as a surrogate pair is judged and escaped
    // as one.
    const auto codePoints = text.toUcs4();
    for (const uint code : codePoints) {
        const char32_t c = code;
        if (c == U'\\')
            out += u"\\\\"_s;
        else if (c == U'\'' && delimiter == u'\'')
            out += u"\\'"_s;
        else if (c == U'\t')
            out += u"\\t"_s;
        else if (c == U'\n')
            out += u"\\n"_s;
        else if (c == U'\r')
            out += u"\\r"_s;
        else if (!isPrintable(c))
            appendEscaped(out, c);
        else
            out += QString::fromUcs4(&c, 1);
    }
    out += delimiter;
    return out;
}

QString TaskRecord::toLine() const
{
    // The first five keys are always written, the two digests only when set. fromLine() counts on
    // this, and it would refuse an empty sha256.
    return u"{'url': "_s + quote(url) + u", 'fileName': "_s + quote(fileName) + u", 'filePath': "_s + quote(filePath)
           + u", 'blockNum': "_s + QString::number(blockNum) + u", 'status': "_s + quote(status)
           + (checksum ? u", 'checksum': "_s + quote(checksumText(*checksum)) : QString())
           + (sha256.isEmpty() ? QString() : u", 'sha256': "_s + quote(QString::fromLatin1(sha256.toHex()))) + u'}';
}

QString TaskRecord::checksumText(const ExpectedDigest &digest)
{
    return digest.name() + u'=' + digest.hex();
}

std::optional<TaskRecord> TaskRecord::fromLine(QStringView line)
{
    Reader reader(line);
    if (!reader.take(u'{'))
        return std::nullopt;
    TaskRecord record;
    QStringList seen;
    while (true) {
        // A key must follow "{" and each comma, so "{}" and a comma before "}" are refused here.
        const std::optional<QString> key = reader.text();
        if (!key || seen.contains(*key) || !reader.take(u':'))
            return std::nullopt;
        seen.append(*key);
        if (*key == u"blockNum"_s) {
            const std::optional<int> number = reader.integer();
            if (!number)
                return std::nullopt;
            record.blockNum = *number;
        } else {
            const std::optional<QString> value = reader.text();
            if (!value)
                return std::nullopt;
            if (*key == u"url"_s) {
                record.url = *value;
            } else if (*key == u"fileName"_s) {
                record.fileName = *value;
            } else if (*key == u"filePath"_s) {
                record.filePath = *value;
            } else if (*key == u"status"_s) {
                record.status = *value;
            } else if (*key == u"checksum"_s) {
                // A digest that does not parse refuses the line, instead of restoring the task
                // without it.
                record.checksum = ExpectedDigest::parse(*value);
                if (!record.checksum)
                    return std::nullopt;
            } else if (*key == u"sha256"_s) {
                record.sha256 = sha256Of(*value);
                if (record.sha256.isEmpty())
                    return std::nullopt;
            } else {
                return std::nullopt;
            }
        }
        if (reader.take(u','))
            continue;
        if (reader.take(u'}'))
            break;
        return std::nullopt;
    }
    // seen holds distinct known keys, so the right count proves that all five required ones came.
    // With a checksum 6 are needed; if status is then missing, seen has 5 and the line is refused.
    const int required = 5 + int(record.checksum.has_value()) + int(!record.sha256.isEmpty());
    if (!reader.atEnd() || seen.size() != required)
        return std::nullopt;
    return record;
}
