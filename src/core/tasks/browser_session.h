#pragma once

#include "engine/net/request_profile.h"

#include <QString>

// What a request needs to get what the browser got: the address the browser ended at and the
// headers it would send there (cookie, referer, user-agent). Secrets: held in memory for a
// task's life only, never logged and never written to any file.
struct BrowserSession
{
    QString url;        // the browser's final address; empty: the task's own link
    HeaderList headers; // lower-case names, replacing or adding to the shared profile

    bool isEmpty() const { return url.isEmpty() && headers.isEmpty(); }
};
