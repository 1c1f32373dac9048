/*
 * Tells whether a whole line of text is an http or https link, using one case-insensitive regular
 * expression that is built on first use and then shared.
 */
#include "app/components/url_pattern.h"

using namespace Qt::StringLiterals;

const QRegularExpression &urlRe()
{
    static const QRegularExpression re = [] {
        const QString ch = u"[a-z0-9\\x{00a1}-\\x{ffff}]"_s;
        const QString label = ch + u"+(?:-+"_s + ch + u"+)*"_s;
        const QString hostName = u"(?:"_s + label + u"\\.)+[a-z\\x{00a1}-\\x{ffff}]{2,}"_s;
        // First number 1 to 223, middle two 0 to 255, last 1 to 254.
        const QString ipv4 = u"(?:[1-9]\\d?|1\\d\\d|2[01]\\d|22[0-3])"
                             u"(?:\\.(?:1?\\d{1,2}|2[0-4]\\d|25[0-5])){2}"
                             u"\\.(?:[1-9]\\d?|1\\d\\d|2[0-4]\\d|25[0-4])"_s;
        const QString pattern = u"https?://(?:\\S+@)?(?:"_s + ipv4 + u'|' + hostName
                                + u")(?::\\d{2,5})?(?:/\\S*)?"_s;
        return QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                                  QRegularExpression::CaseInsensitiveOption);
    }();
    return re;
}

bool isValidLink(const QString &line)
{
    return urlRe().match(line).hasMatch();
}
