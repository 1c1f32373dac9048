/*
 * Shows a release record and passes the chosen asset to the task list. The constructor builds the
 * form, fills it from the record and only then connects the buttons; a click on the download
 * button sends one signal and closes the dialog.
 */
#include "gui/dialogs/update_dialog.h"

#include "core/settings/config.h"
#include "core/tasks/signal_bus.h"
#include "core/update/release_record.h"

#include <QTableWidgetItem>

using namespace Qt::StringLiterals;

UpdateDialog::UpdateDialog(QWidget *parent, const QVariantMap &content) : MaskDialogBase(parent), content(content)
{
    setMaskColor(QColor(0, 0, 0, 76));
    setShadowEffect(60, QPointF(0, 10), QColor(0, 0, 0, 50));
    setClosableOnMaskClicked(true);
    setupUi(widget);
    // Set after setupUi(), whose 681 x 721 lies within these limits and so is not changed by them.
    widget->setMinimumSize(520, 650);
    widget->setMaximumSize(920, 820);
    analyzeContent();
    connectSignalToSlot();
}

void UpdateDialog::analyzeContent()
{
    const std::expected<ReleaseRecord, QString> read = ReleaseRecord::read(content);
    // A constructor has no other way to refuse; the unhandled-error handler logs it.
    if (!read)
        throw ReleaseRecordError(read.error().toStdString());
    const ReleaseRecord &record = *read;
    tabelViewInfos = record.tabelViewInfos;
    urls = record.urls;

    // The rows must exist before setItem(), which ignores an item outside the table.
    tableView->setRowCount(int(tabelViewInfos.size()));
    for (int row = 0; row < tabelViewInfos.size(); ++row) {
        const QStringList &info = tabelViewInfos.at(row);
        for (int column = 0; column < info.size(); ++column)
            tableView->setItem(row, column, new QTableWidgetItem(info.at(column)));
    }
    tableView->setHorizontalHeaderLabels({u"文件名"_s, u"文件大小"_s, u"下载次数"_s});
    tableView->resizeColumnsToContents();

    logTextEdit->setMarkdown(record.notes);
    updatedDateLabel->setText(record.updatedTimeText);
    versionLabel->setText(record.versionText);
}

void UpdateDialog::connectSignalToSlot()
{
    connect(noButton, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(yesButton, &QAbstractButton::clicked, this, &UpdateDialog::onYesButtonClicked);
}

void UpdateDialog::onYesButtonClicked()
{
    // Without a link there is nothing to request, and the dialog stays open.
    if (urls.isEmpty())
        return;
    const int row = tableView->currentRow();
    // Without a current row currentRow() is -1 and the last asset is taken: with 3 links that is
    // urls.at(2).
    const QString url = row >= 0 && row < urls.size() ? urls.at(row) : urls.last();
    Q_EMIT signalBus.addTaskSignal(url, cfg.downloadFolder.value().toString(), cfg.maxBlockNum.value().toInt(),
                                   QString(), u"working"_s, false);
    accept();
}
