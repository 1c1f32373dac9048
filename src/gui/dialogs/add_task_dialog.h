#pragma once

#include "engine/files/expected_digest.h"
#include "gui/dialogs/ui_add_task_option_dialog.h"
#include "kit/widgets/mask_dialog_base.h"

#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

class LineEdit;
class PushSettingCard;
class RangeSettingCard;
class SettingCard;
class QTableWidgetItem;

// Where the user pastes links, one per line. One second after the last edit every
// line is checked and each valid one probed on the program's probe runner; the results fill
// a table of names (editable) and sizes. "开始下载" requests one task per valid line. A digest
// the file must have comes with its link ("<link> sha256:<hex>", or a line
// "SHA256 (<name>) = <hex>" naming the link's file) or, for a single link, in "校验值".
class AddTaskOptionDialog : public MaskDialogBase, public Ui_AddTaskOptionDialog
{
    Q_OBJECT

public:
    explicit AddTaskOptionDialog(QWidget *parent = nullptr);
    ~AddTaskOptionDialog() override;

    // A processing pass over the editor's text (the debounce timer runs it).
    void processTextChange();
    // A probe result; dropped unless it belongs to the current pass.
    void addTableRow(quint64 pass, int row, const QString &fileName, qint64 fileSize);
    void onYesButtonClicked();
    // A failed probe: its row tells why (the link is still requested, without a name).
    void showProbeFailure(quint64 pass, int row, const QString &reason);

    quint64 currentPass() const { return m_pass; }
    const QTimer &debounceTimer() const { return m_debounce; }

    PushSettingCard *downloadFolderCard;
    RangeSettingCard *blockNumCard;
    // "校验值": its content line tells what the typed digest will do, or what is wrong with it.
    SettingCard *checksumCard;
    LineEdit *checksumLineEdit;
    // The typed digest cannot be used as it stands (the card says why).
    bool hasChecksumError() const { return m_checksumError; }

    static constexpr int debounceMs = 1000;
    // The size a probe result carries when the server told none.
    static constexpr qint64 unknownSize = -1;

Q_SIGNALS:
    // A probe's result, sent on the GUI thread.
    void addTableRowSignal(quint64 pass, int row, const QString &fileName, qint64 fileSize);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void connectSignalToSlot();
    void onLinkTextChanged();
    void onTaskTableWidgetItemChanged(QTableWidgetItem *item);
    void onDownloadFolderCardClicked();
    // Checks the typed digest against the editor's links and says so on checksumCard.
    void updateChecksumState();
    void handleUrl(quint64 pass, int row, const QString &url);
    void cancelProbes();
    QWidget *infoHost();

    QTimer m_debounce;
    quint64 m_pass = 0;
    QStringList m_passLines; // the valid lines of the current pass, row by row
    QList<bool> m_rowFilled;
    QList<quint64> m_probes; // of the current pass, on the program's probe runner
    bool m_closed = false;
    bool m_checksumError = false;
};
