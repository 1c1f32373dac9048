#pragma once

#include "kit/widgets/primary_push_button.h"
#include "kit/widgets/push_button.h"
#include "kit/widgets/scroll_area.h"
#include "kit/widgets/subtitle_label.h"
#include "kit/widgets/table_widget.h"
#include "kit/widgets/text_edit.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QSizePolicy>
#include <QVBoxLayout>

// The add-task dialog's panel content, in the form designer's manner. Everything
// above the buttons scrolls when the window leaves the panel less than its height,
// so the buttons stay in view.
class Ui_AddTaskOptionDialog
{
public:
    QVBoxLayout *panelLayout;
    ScrollArea *contentScrollArea;
    QWidget *contentWidget;
    QVBoxLayout *verticalLayout;
    SubtitleLabel *label;
    TextEdit *linkTextEdit;
    TableWidget *taskTableWidget;
    SubtitleLabel *label_2;
    QHBoxLayout *buttonLayout;
    PushButton *noButton;
    PrimaryPushButton *yesButton;

    void setupUi(QWidget *panel)
    {
        panel->resize(680, 800);
        panel->setMinimumSize(510, 620);
        panel->setMaximumSize(680, 680);
        panelLayout = new QVBoxLayout(panel);
        panelLayout->setSpacing(8);
        panelLayout->setContentsMargins(11, 11, 11, 11);

        contentScrollArea = new ScrollArea(panel);
        contentScrollArea->setWidgetResizable(true);
        contentScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // As tall as its content when there is room: the panel opens at its full size.
        contentScrollArea->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
        contentWidget = new QWidget;
        contentWidget->setObjectName(QStringLiteral("addTaskContent"));
        verticalLayout = new QVBoxLayout(contentWidget);
        verticalLayout->setSpacing(8);
        verticalLayout->setContentsMargins(0, 0, 0, 0);

        label = new SubtitleLabel(panel);
        verticalLayout->addWidget(label);

        linkTextEdit = new TextEdit(panel);
        linkTextEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        linkTextEdit->setAcceptRichText(false);
        // A link never holds a tab: Tab moves on, as everywhere else in the dialog.
        linkTextEdit->setTabChangesFocus(true);
        linkTextEdit->setMinimumHeight(100);
        verticalLayout->addWidget(linkTextEdit);

        taskTableWidget = new TableWidget(panel);
        taskTableWidget->setColumnCount(2);
        taskTableWidget->verticalHeader()->setVisible(false);
        // Tab leaves the table (the arrow keys move between its cells).
        taskTableWidget->setTabKeyNavigation(false);
        // A long name gives way in its middle (its extension stays) and never pushes
        // the size out of view.
        taskTableWidget->setTextElideMode(Qt::ElideMiddle);
        taskTableWidget->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
        taskTableWidget->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
        taskTableWidget->setMinimumHeight(100);
        verticalLayout->addWidget(taskTableWidget);

        label_2 = new SubtitleLabel(panel);
        verticalLayout->addWidget(label_2);

        buttonLayout = new QHBoxLayout;
        noButton = new PushButton(panel);
        yesButton = new PrimaryPushButton(panel);
        yesButton->setEnabled(false);
        buttonLayout->addWidget(noButton);
        buttonLayout->addWidget(yesButton);
        contentScrollArea->setWidget(contentWidget);
        // The panel's colour shows through (setWidget made the content paint its own).
        contentWidget->setAutoFillBackground(false);
        panelLayout->addWidget(contentScrollArea);
        panelLayout->addLayout(buttonLayout);

        retranslateUi(panel);
    }

    void retranslateUi(QWidget *)
    {
        label->setText(QStringLiteral("新建任务"));
        linkTextEdit->setPlaceholderText(QStringLiteral("添加多个下载链接时，请确保每行只有一个下载链接"));
        taskTableWidget->setHorizontalHeaderLabels({QStringLiteral("文件名"), QStringLiteral("大小")});
        label_2->setText(QStringLiteral("下载设置"));
        noButton->setText(QStringLiteral("取消下载"));
        yesButton->setText(QStringLiteral("开始下载"));
    }
};
