/*
 * Narrows the text step by step: scheme, first list entry, protocol key, path and credentials are
 * cut away in turn until only host and port remain. Nothing is validated; a missing part stays
 * empty.
 */
#include "engine/net/proxy_parts.h"

using namespace Qt::StringLiterals;

ProxyParts splitProxyText(const QString &text)
{
    ProxyParts parts;
    QString rest = text.trimmed();
    const qsizetype schemeEnd = rest.indexOf(u"://"_s);
    if (schemeEnd >= 0) {
        parts.scheme = rest.left(schemeEnd);
        rest = rest.mid(schemeEnd + 3);
    }
    // Per-protocol list: "http=a:1;https=b:2".
    rest = rest.section(u';', 0, 0);
    const qsizetype equals = rest.indexOf(u'=');
    if (equals >= 0)
        rest = rest.mid(equals + 1);
    rest = rest.section(u'/', 0, 0);
    // The last "@" counts, so a password holding one is cut off whole.
    const qsizetype at = rest.lastIndexOf(u'@');
    if (at >= 0)
        rest = rest.mid(at + 1);

    if (rest.startsWith(u'[')) {
        const qsizetype close = rest.indexOf(u']');
        if (close >= 0) {
            // The brackets stay with the host: "[::1]:8080" gives "[::1]" and "8080". Without a
            // closing bracket the text falls through to the first-colon split.
            parts.host = rest.left(close + 1);
            rest = rest.mid(close + 1);
            if (rest.startsWith(u':'))
                parts.port = rest.mid(1).section(u':', 0, 0);
            return parts;
        }
    }
    const qsizetype colon = rest.indexOf(u':');
    if (colon < 0) {
        parts.host = rest;
        return parts;
    }
    parts.host = rest.left(colon);
    parts.port = rest.mid(colon + 1).section(u':', 0, 0);
    return parts;
}
