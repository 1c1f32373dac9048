#include "core/tasks/url_pattern.h"

using namespace Qt::StringLiterals;

const QRegularExpression &urlRe()
{
    static const QRegularExpression re = [] {
        // Every Unicode blank (the White_Space property) and the zero-width spaces: without
        // Unicode properties \s knows only the ASCII ones, and the host and path classes
        // would take a no-break or ideographic space for part of the link.
        const QString blank = u"\\s\\x{0085}\\x{00a0}\\x{1680}\\x{180e}\\x{2000}-\\x{200b}\\x{2028}\\x{2029}"
                              u"\\x{202f}\\x{205f}\\x{3000}\\x{feff}"_s;
        const QString noBlankAnywhere = u"(?![\\s\\S]*["_s + blank + u"])"_s;
        const QString nonBlank = u"[^"_s + blank + u']';
        const QString ch = u"[a-z0-9\\x{00a1}-\\x{ffff}]"_s;
        const QString label = ch + u"+(?:-+"_s + ch + u"+)*"_s;
        const QString hostName = u"(?:"_s + label + u"\\.)+[a-z\\x{00a1}-\\x{ffff}]{2,}"_s;
        const QString ipv4 = u"(?:[1-9]\\d?|1\\d\\d|2[01]\\d|22[0-3])"
                             u"(?:\\.(?:1?\\d{1,2}|2[0-4]\\d|25[0-5])){2}"
                             u"\\.(?:[1-9]\\d?|1\\d\\d|2[0-4]\\d|25[0-4])"_s;
        const QString pattern = noBlankAnywhere + u"https?://(?:"_s + nonBlank + u"+@)?(?:"_s + ipv4 + u'|' + hostName
                                + u")(?::\\d{2,5})?(?:/"_s + nonBlank + u"*)?"_s;
        return QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                                  QRegularExpression::CaseInsensitiveOption);
    }();
    return re;
}

bool isValidLink(const QString &line)
{
    return urlRe().match(line).hasMatch();
}
