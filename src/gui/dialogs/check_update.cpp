/*
 * Runs one release check in the background and turns its result into something visible.
 * checkUpdate() connects the thread's signals before it starts the thread, and the result goes to
 * showResponse(), which first lets showsOutcome() filter by origin and then picks a bar or the
 * dialog.
 */
#include "gui/dialogs/check_update.h"

#include "core/update/get_update_thread.h"
#include "gui/dialogs/update_dialog.h"
#include "kit/widgets/info_bar.h"

#include <QWidget>

using namespace Qt::StringLiterals;

void checkUpdate(QWidget *parent, const QString &apiRoot, UpdateCheckOrigin origin)
{
    auto *thread = new GetUpdateThread(apiRoot.isEmpty() ? GetUpdateThread::defaultApiRoot() : apiRoot, parent);
    // With parent as context the lambda runs on parent's thread, where widgets may be touched, and
    // is not called once parent is gone.
    QObject::connect(thread, &GetUpdateThread::gotResponse, parent,
                     [parent, origin](const UpdateCheckResult &result) { showResponse(parent, result, origin); });
    // One request, one outcome: the thread object is not kept for the window's lifetime.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void showResponse(QWidget *parent, const UpdateCheckResult &result, UpdateCheckOrigin origin)
{
    if (!showsOutcome(result, origin))
        return;
    switch (updateOutcome(result)) {
    case UpdateOutcome::UpToDate:
        InfoBar::info(UP_TO_DATE_TITLE, QString(), Qt::Horizontal, true, UPDATE_BAR_DURATION, InfoBarPosition::TopRight,
                      parent);
        return;
    case UpdateOutcome::Failed:
        InfoBar::error(UPDATE_FAILED_TITLE, result.error().shownText(), Qt::Horizontal, true, UPDATE_BAR_DURATION,
                       InfoBarPosition::TopRight, parent);
        return;
    case UpdateOutcome::NewerRelease:
        break;
    }
    // Only a newer release gets here; both other outcomes returned above.
    auto *dialog = new UpdateDialog(parent, result->record);
    QObject::connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    dialog->show();
}
