#pragma once

// What the card and page tests share: an application folder and a download folder per
// test, the record file's lines, an answer to the delete dialog, and the opened links.

#include "core/settings/config.h"
#include "core/tasks/task_list.h"
#include "gui/cards/task_card.h"
#include "gui/dialogs/del_dialog.h"
#include "kit/widgets/check_box.h"
#include "kit/widgets/primary_push_button.h"
#include "kit/widgets/push_button.h"
#include "kit/widgets/strong_body_label.h"
#include "test_helpers.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <memory>

using namespace Qt::StringLiterals;

// Opens links into a list instead of the desktop.
class OpenedUrls : public QObject
{
    Q_OBJECT

public:
    OpenedUrls() { QDesktopServices::setUrlHandler(u"file"_s, this, "open"); }
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(u"file"_s); }
    QList<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl &url) { urls.append(url); }
};

inline QStringList recordLines()
{
    QFile file(TaskList::defaultRecordPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    for (QString &line : lines)
        line = line.trimmed();
    return lines;
}

inline QString recordLine(const QString &url, const QString &name, const QString &folder, int blocks,
                          const QString &status, const std::optional<ExpectedDigest> &checksum = std::nullopt)
{
    return TaskRecord{url, name, folder, blocks, status, checksum}.toLine();
}

// The line of a download that finished with content: its SHA-256 goes with it.
inline QString finishedLine(const QString &url, const QString &name, const QString &folder, int blocks,
                            const QByteArray &content, const std::optional<ExpectedDigest> &checksum = std::nullopt)
{
    return TaskRecord{url,
                      name,
                      folder,
                      blocks,
                      u"finished"_s,
                      checksum,
                      QCryptographicHash::hash(content, QCryptographicHash::Sha256)}
        .toLine();
}

inline void writeRecordLines(const QStringList &lines)
{
    QFile file(TaskList::defaultRecordPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (const QString &line : lines)
        file.write((line + u'\n').toUtf8());
}

enum class DialogAnswer { Confirm, ConfirmCompletely, Cancel, MaskClick };

// Answers the next delete dialog that opens over window, from inside its event loop. The
// dialog names taskName under its question; without one (delete all) it names none.
inline void answerDelDialog(QWidget *window, DialogAnswer answer, const QString &taskName = {})
{
    auto *poll = new QTimer(window);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, window, [window, poll, answer, taskName] {
        auto *dialog = window->findChild<DelDialog *>();
        if (!dialog || !dialog->isVisible())
            return;
        poll->deleteLater();
        poll->stop();
        QCOMPARE(dialog->titleLabel()->text(), u"删除下载任务"_s);
        QCOMPARE(dialog->contentLabel()->text(), u"确定要删除下载任务吗？"_s);
        QCOMPARE(dialog->checkBox->text(), u"彻底删除"_s);
        QVERIFY(!dialog->checkBox->isChecked());
        QCOMPARE(dialog->nameLabel->isVisible(), !taskName.isEmpty());
        QCOMPARE(dialog->nameLabel->toolTip(), taskName);
        // Under the question, above the check box.
        if (!taskName.isEmpty())
            QVERIFY(dialog->contentLabel()->geometry().bottom() < dialog->nameLabel->geometry().top()
                    && dialog->nameLabel->geometry().bottom() < dialog->checkBox->geometry().top());
        switch (answer) {
        case DialogAnswer::ConfirmCompletely:
            QTest::mouseClick(dialog->checkBox, Qt::LeftButton, {}, QPoint(8, dialog->checkBox->height() / 2));
            QVERIFY(dialog->checkBox->isChecked());
            [[fallthrough]];
        case DialogAnswer::Confirm:
            dialog->yesButton()->click();
            break;
        case DialogAnswer::Cancel:
            dialog->cancelButton()->click();
            break;
        case DialogAnswer::MaskClick:
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(2, 2));
            break;
        }
    });
    poll->start();
}

// A fresh application folder (for the record file) and download folder per test.
struct CardFolders
{
    QTemporaryDir app;
    QTemporaryDir downloads;
    CardFolders() { cfg.appPath = app.path(); }
    QString path(const QString &name) const { return downloads.path() + u'/' + name; }
};
