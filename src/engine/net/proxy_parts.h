#pragma once

#include <QString>

// A proxy text cut into what the proxy card's three fields show.
struct ProxyParts
{
    QString scheme; // empty when the text names none
    QString host;
    QString port; // empty when the text names none
};

// Cuts "scheme://host:port" into its parts. Also takes what system settings
// hold in other forms without failing: no scheme, no port, "user:password@",
// a trailing path, a bracketed IPv6 host, and the Windows per-protocol list
// ("http=1.2.3.4:80;https=…", its first entry is taken).
ProxyParts splitProxyText(const QString &text);
