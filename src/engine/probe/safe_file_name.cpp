/*
 * Turns a name from a link or server into one that can be saved as a single file. safeFileName
 * keeps the last path part, cleans its characters and ends, then handles reserved names and
 * length, in that order because each step works on the result of the one before.
 * safeDerivedFileName adds stricter rules for names the user did not give, and numberedFileName
 * makes variants of a name.
 */
#include "engine/probe/safe_file_name.h"

#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString fallbackName = u"downloaded_file"_s;

bool isReplaced(char32_t c)
{
    // C0 and C1 controls, DEL, what Windows forbids, line and paragraph separators.
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || QStringView(u"<>:\"|?*").contains(QChar(c))
           || QChar::category(c) == QChar::Separator_Line || QChar::category(c) == QChar::Separator_Paragraph;
}

bool isInvisible(char32_t c)
{
    // Format characters: bidirectional controls, zero-width characters, the byte-order mark.
    return QChar::category(c) == QChar::Other_Format;
}

} // namespace

// For example "dir/a<b>.txt. " becomes "a_b_.txt". A name that ends in a slash, or of which
// nothing remains, becomes the fallback.
QString safeFileName(const QString &name)
{
    const QString last = name.mid(std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\')) + 1);
    QString text;
    text.reserve(last.size());
    for (const char32_t c : last.toUcs4()) {
        if (isInvisible(c))
            continue;
        if (isReplaced(c))
            text.append(u'_');
        else
            text.append(QStringView(QChar::fromUcs4(c)));
    }
    // Windows drops trailing dots and blanks, which would turn "a." into "a" and ".." into "".
    while (!text.isEmpty() && (text.back() == u'.' || text.back().isSpace()))
        text.chop(1);
    while (!text.isEmpty() && text.front().isSpace())
        text.remove(0, 1);
    if (text.isEmpty())
        return fallbackName;
    static const QSet<QString> reserved = [] {
        QSet<QString> names{u"CON"_s, u"PRN"_s, u"AUX"_s, u"NUL"_s};
        for (int i = 1; i <= 9; ++i) {
            names.insert(u"COM"_s + QString::number(i));
            names.insert(u"LPT"_s + QString::number(i));
        }
        return names;
    }();
    // Windows reserves these names with an extension too, so the part before the first dot is
    // compared: "con.tar.gz" becomes "_con.tar.gz".
    if (reserved.contains(text.section(u'.', 0, 0).trimmed().toUpper()))
        text.prepend(u'_');
    // Leave room for the progress file's ".obl" within the usual 255-byte limit.
    constexpr qsizetype maxBytes = 240;
    if (text.toUtf8().size() > maxBytes) {
        const qsizetype dot = text.lastIndexOf(u'.');
        // An ending of up to 16 UTF-16 units, dot included, survives the cut: 300 letters "a" and
        // ".zip" become 236 letters and ".zip".
        const QString suffix = dot > 0 && text.size() - dot <= 16 ? text.mid(dot) : QString();
        QString base = text.left(text.size() - suffix.size());
        while (!base.isEmpty() && (base + suffix).toUtf8().size() > maxBytes)
            base.chop(base.back().isLowSurrogate() && base.size() > 1 ? 2 : 1);
        text = base + suffix;
    }
    return text;
}

QString safeDerivedFileName(const QString &name)
{
    QString text = safeFileName(name);
    while (!text.isEmpty() && (text.front() == u'.' || text.front().isSpace()))
        text.remove(0, 1);
    // Cleaned again because dropping the dots can expose a reserved name: ".con" passes the first
    // time, becomes "con" and ends as "_con".
    return text.isEmpty() ? fallbackName : safeFileName(text);
}

// "a.txt" with 2 gives "a (2).txt", and "a.tar.gz" gives "a.tar (2).gz". A dot at the very start
// begins no suffix: ".x" gives ".x (2)".
QString numberedFileName(const QString &name, int n)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString suffix = dot > 0 ? name.mid(dot) : QString();
    return base + u" ("_s + QString::number(n) + u')' + suffix;
}
