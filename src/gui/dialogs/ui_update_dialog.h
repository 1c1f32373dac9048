/*
 * Builds the widgets and layouts of the update dialog and gives them their fixed texts. setupUi()
 * stacks a header row, the notes, the table and a button row in one vertical layout and ends by
 * calling retranslateUi(). The dialog that inherits this form then fills in the version, date,
 * notes and rows and connects its buttons; nothing here reacts to the user.
 */
#pragma once

#include "kit/fluent_icon.h"
#include "kit/widgets/pill_button.h"
#include "kit/widgets/primary_push_button.h"
#include "kit/widgets/push_button.h"
#include "kit/widgets/strong_body_label.h"
#include "kit/widgets/subtitle_label.h"
#include "kit/widgets/table_widget.h"
#include "kit/widgets/text_edit.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSizePolicy>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

// The update dialog's form: version, date and sponsor row, the release notes,
// the assets table and the two buttons.
class Ui_UpdateDialog
{
public:
    // These pointers hold nothing usable until setupUi() has run. The widgets get UpdateDialog as
    // parent and are deleted with it, so this class frees nothing.
    QVBoxLayout *verticalLayout;
    QHBoxLayout *horizontalLayout;
    SubtitleLabel *titleLabel;
    StrongBodyLabel *versionLabel;
    StrongBodyLabel *updatedDateLabel;
    PillButton *sponsorButton;
    TextEdit *logTextEdit;
    TableWidget *tableView;
    QHBoxLayout *horizontalLayout_2;
    PushButton *noButton;
    PrimaryPushButton *yesButton;

    // Call it once per panel: a second call would create a second set of children and try to
    // install a second layout, which Qt refuses.
    void setupUi(QWidget *UpdateDialog)
    {
        // A name the caller has already given stays, since style sheets and findChild() may go by
        // it.
        if (UpdateDialog->objectName().isEmpty())
            UpdateDialog->setObjectName(QStringLiteral("UpdateDialog"));
        UpdateDialog->resize(681, 721);
        verticalLayout = new QVBoxLayout(UpdateDialog);
        verticalLayout->setSpacing(11);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setContentsMargins(11, 11, 11, 11);

        // Created without a parent; addLayout() below hands the row to verticalLayout, which then
        // owns it.
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        titleLabel = new SubtitleLabel(UpdateDialog);
        titleLabel->setObjectName(QStringLiteral("titleLabel"));
        horizontalLayout->addWidget(titleLabel);
        versionLabel = new StrongBodyLabel(UpdateDialog);
        versionLabel->setObjectName(QStringLiteral("versionLabel"));
        horizontalLayout->addWidget(versionLabel);
        updatedDateLabel = new StrongBodyLabel(UpdateDialog);
        updatedDateLabel->setObjectName(QStringLiteral("updatedDateLabel"));
        horizontalLayout->addWidget(updatedDateLabel);
        // The largest widget size: the row gives way here first, so the button sits at the right
        // edge. Shrinkable, so that the texts keep their full width whatever font draws them (a
        // fixed gap would be cut down only as far as the widest text, and cut that one too).
        horizontalLayout->addSpacerItem(new QSpacerItem(16777215, 0, QSizePolicy::Preferred, QSizePolicy::Minimum));
        sponsorButton = new PillButton(UpdateDialog);
        sponsorButton->setObjectName(QStringLiteral("sponsorButton"));
        sponsorButton->setFluentIcon(FluentIcon::Heart);
        horizontalLayout->addWidget(sponsorButton);
        verticalLayout->addLayout(horizontalLayout);

        logTextEdit = new TextEdit(UpdateDialog);
        logTextEdit->setObjectName(QStringLiteral("logTextEdit"));
        // Takes the spare height: the table's vertical policy below is only Minimum, so a taller
        // dialog lengthens the notes first.
        logTextEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        logTextEdit->setReadOnly(true);
        verticalLayout->addWidget(logTextEdit);

        tableView = new TableWidget(UpdateDialog);
        tableView->setObjectName(QStringLiteral("tableView"));
        tableView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
        tableView->setWordWrap(false);
        // Must match the three texts per asset (name, size, download count) and the three header
        // labels that UpdateDialog sets.
        tableView->setColumnCount(3);
        tableView->verticalHeader()->setVisible(false);
        verticalLayout->addWidget(tableView);

        horizontalLayout_2 = new QHBoxLayout();
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        noButton = new PushButton(UpdateDialog);
        noButton->setObjectName(QStringLiteral("noButton"));
        horizontalLayout_2->addWidget(noButton);
        yesButton = new PrimaryPushButton(UpdateDialog);
        yesButton->setObjectName(QStringLiteral("yesButton"));
        horizontalLayout_2->addWidget(yesButton);
        verticalLayout->addLayout(horizontalLayout_2);

        // Comes last because it writes to labels and buttons that must exist by now.
        retranslateUi(UpdateDialog);
    }

    // translate() returns the given text itself when no translation is installed, so the form is
    // readable either way.
    void retranslateUi(QWidget *UpdateDialog)
    {
        UpdateDialog->setWindowTitle(QCoreApplication::translate("UpdateDialog", "Dialog"));
        titleLabel->setText(QCoreApplication::translate("UpdateDialog", "检测到新版本"));
        // Version and date depend on the release. UpdateDialog::analyzeContent() sets them
        // afterwards, so calling this function again later would blank them.
        versionLabel->setText(QString());
        updatedDateLabel->setText(QString());
        sponsorButton->setText(QCoreApplication::translate("UpdateDialog", "Sponsor"));
        noButton->setText(QCoreApplication::translate("UpdateDialog", "稍后再说"));
        yesButton->setText(QCoreApplication::translate("UpdateDialog", "下载此版本"));
    }
};
