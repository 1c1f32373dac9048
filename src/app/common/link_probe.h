#pragma once

#include "app/common/link_probe_error.h"
#include "app/common/proxy_resolution.h"
#include "app/common/remote_validator.h"
#include "app/common/request_profile.h"

#include <QString>

#include <atomic>
#include <optional>

struct LinkInfo
{
    QString url;           // the final address, after redirects
    QString fileName;
    qint64 fileSize = 0;   // 0 also when the server told no size
    bool sizeKnown = false; // the server told the size (which may be 0: an empty file)
    RemoteValidator validator;
    QByteArray contentEncoding; // the coding the probe's answer named; empty for none
    QByteArray contentType; // as the server sent it; empty when it sent none
};

// Blocks until the server answered: HEAD (or GET of one byte when HEAD is refused),
// following redirects. Throws LinkProbeError. Setting *abandon makes it give up soon.
// The proxy defaults to the setting as it is at this call.
LinkInfo getLinkInfo(const QString &url, const HeaderList &headers, const QString &fileName = QString(),
                     bool verify = true, const std::optional<QString> &proxy = getProxy(),
                     bool followRedirects = true, const std::atomic_bool *abandon = nullptr);
