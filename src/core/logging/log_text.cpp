/*
 * Turns foreign text into one log fragment: it is cut to length on the raw UTF-16 units first, and
 * each kept unit is escaped after that, so the result can be longer than maxLength.
 */
#include "core/logging/log_text.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

bool needsEscape(char16_t c)
{
    // C0, DEL, C1, and the Unicode line and paragraph separators.
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
}

void appendEscaped(QString &out, char16_t c)
{
    switch (c) {
    case u'\n':
        out += u"\\n"_s;
        return;
    case u'\r':
        out += u"\\r"_s;
        return;
    case u'\t':
        out += u"\\t"_s;
        return;
    default:
        break;
    }
    if (needsEscape(c))
        out += (c <= 0xff ? u"\\x%1"_s.arg(uint(c), 2, 16, QLatin1Char('0'))
                          : u"\\u%1"_s.arg(uint(c), 4, 16, QLatin1Char('0')));
    else
        out += QChar(c);
}

} // namespace

QString logText(QStringView text, qsizetype maxLength)
{
    qsizetype kept = std::min(text.size(), maxLength);
    // A cut inside a surrogate pair would leave half a character: with a pair at 399 and 400 and a
    // limit of 400, 399 units are kept.
    if (kept > 0 && kept < text.size() && text[kept - 1].isHighSurrogate())
        --kept;
    QString out;
    out.reserve(kept + 16);
    for (qsizetype i = 0; i < kept; ++i)
        appendEscaped(out, text[i].unicode());
    // Counted in UTF-16 units of the input: 1000 units with a limit of 400 report 600.
    if (kept < text.size())
        out += u"…(%1 more characters)"_s.arg(text.size() - kept);
    return out;
}
