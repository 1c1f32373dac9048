#pragma once

#include "core/tasks/download_item.h"
#include "gui/cards/ui_task_card.h"
#include "kit/fluent_color.h"
#include "kit/widgets/card_widget.h"

#include <QString>

#include <memory>

class FileMd5Thread;
class HyperlinkButton;
class TaskProgressBar;
class TransparentToolButton;

// One download on the task list page: its file, its state and its progress, with buttons to
// pause or resume, open the folder and delete. Shows its item and forwards the user's clicks
// to it; the item does the work.
class TaskCard : public CardWidget, public Ui_TaskCard
{
    Q_OBJECT

public:
    TaskCard(DownloadItem *item, QWidget *parent = nullptr);
    ~TaskCard() override;

    DownloadItem *item() const { return m_item; }

    // The pause button's click: working pauses, paused resumes.
    void pauseTask();
    // Deletes the item; asks first unless surely (then completely says whether its files go too).
    void cancelTask(bool surely = false, bool completely = false);
    void runClacTask();
    // Shown for a link the server refused (401, 403) without the browser's session.
    static QString sessionNeededText();

    void showInfo(const QString &text);
    void hideInfo();
    bool isInfoShown() const;

    // A progress report of the item's task.
    void changeStatus(const RangeProgressList &report);

    quint64 lastProcess() const { return m_lastProcess; }
    FileMd5Thread *clacTask() const { return m_clacTask.get(); }
    // The line beside the info text with the bytes so far ("12.00 MB/64.00 MB"); none until needed.
    IconBodyLabel *infoProcessLabel() const { return m_infoProcessLabel; }
    // Copies the MD5 value (or a verified download's digest); shown beside it once there is one.
    TransparentToolButton *copyButton() const { return m_copyButton; }
    // "复制 SHA-256": on a finished card whose SHA-256 its download computed.
    HyperlinkButton *copySha256Button() const { return m_copySha256Button; }

    TaskProgressBar *progressBar;

private:
    void connectItem();
    void onNameSettled();
    void onWentWrong(const TaskError &error, bool failed);
    void onStarting();
    void onPaused();
    void onTaskStopped();
    void onRemoved();
    void showFinished();
    void onPauseButtonClicked();
    void onCardClicked();
    void onMD5Returned(const QString &md5);
    // The info line with a digest of the file, selectable, and a button that copies it.
    void showDigest(const QString &algorithm, const QString &hex);
    // The info line in a colour of its own: the outcome of a check against the expected digest.
    void showVerdict(const QString &text, FluentIcon icon, FluentColor token);
    void showCopySha256();
    void showSavedProgress();
    // showInfo with the bytes so far beside it, once they are known.
    void showInfoWithProgress(const QString &text);
    void addToInfoRow(QWidget *widget);
    void setFileIcon();
    void setLogo();

    DownloadItem *m_item;
    quint64 m_lastProcess = 0;
    // The status labels hold real figures (a report or the saved progress has set them).
    bool m_progressKnown = false;
    // The info line shows a failed attempt's error: a report that gained nothing leaves it.
    bool m_errorShown = false;
    // The card shows a finished download; a restart clears what came with it.
    bool m_finishedShown = false;
    std::unique_ptr<FileMd5Thread> m_clacTask;
    QString m_md5;
    HyperlinkButton *m_copySha256Button = nullptr;
    IconBodyLabel *m_infoProcessLabel = nullptr;
    TransparentToolButton *m_copyButton = nullptr;
};
