#pragma once

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <utility>

// The request profile every download and probe presents: lower-case names, in this order.
using HeaderList = QList<std::pair<QByteArray, QByteArray>>;
extern const HeaderList Headers;

// The shared set with a task's own headers: a same-named entry (any case) is replaced,
// others are added. Entries that could break the request (line breaks, empty or odd
// names) are left out.
HeaderList withSessionHeaders(const HeaderList &shared, const HeaderList &session);

// Same scheme, host and port (a default port written or not), as browsers compare sites.
bool isSameOrigin(const QUrl &a, const QUrl &b);

// A task's own headers for a request to target: the credentials among them (cookie,
// authorization) only when target has the origin they were captured for, as a browser does.
HeaderList sessionHeadersFor(const HeaderList &session, const QString &capturedFor, const QString &target);
