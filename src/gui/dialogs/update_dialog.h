#pragma once

#include "gui/dialogs/ui_update_dialog.h"
#include "kit/widgets/mask_dialog_base.h"

#include <QList>
#include <QStringList>
#include <QVariantMap>

// Offers the files of a newer release; the download button hands the chosen one
// to the task list as an ordinary download. Throws ReleaseRecordError from the
// constructor when content lacks a member it shows, so no dialog appears then.
class UpdateDialog : public MaskDialogBase, public Ui_UpdateDialog
{
    Q_OBJECT

public:
    UpdateDialog(QWidget *parent, const QVariantMap &content);

    QVariantMap content;
    // Per asset: name, readable size, download count.
    QList<QStringList> tabelViewInfos;
    // The assets' download links, in the order of the rows.
    QStringList urls;

private:
    void analyzeContent();
    void connectSignalToSlot();
    void onYesButtonClicked();
};
