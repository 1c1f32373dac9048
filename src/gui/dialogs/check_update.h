#pragma once

#include "core/update/update_check.h"

#include <QString>

class QWidget;

// Starts one update check and returns at once; its outcome is shown on parent
// (an info bar, an error bar or the update dialog), except a check at start that
// found no network (see showsOutcome()). The check's thread belongs to parent.
// apiRoot is the release API's scheme and host; empty means the build's own.
void checkUpdate(QWidget *parent, const QString &apiRoot = {}, UpdateCheckOrigin origin = UpdateCheckOrigin::User);

// Shows one check outcome on parent; GUI thread only. A newer release whose
// record the dialog cannot read throws ReleaseRecordError and shows nothing.
void showResponse(QWidget *parent, const UpdateCheckResult &result, UpdateCheckOrigin origin = UpdateCheckOrigin::User);
