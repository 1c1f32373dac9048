/*
 * Builds the widgets of a task card and nests their layouts: the logo on the left, and beside it
 * the title above a line that holds the text labels and three buttons. setupUi must run before any
 * member is used, because the pointers have no initial value. The widgets are children of the
 * card, which deletes them, so this class frees nothing.
 */
#pragma once

#include "gui/cards/icon_label.h"
#include "kit/fluent_icon.h"
#include "kit/widgets/image_label.h"
#include "kit/widgets/primary_tool_button.h"
#include "kit/widgets/title_label.h"
#include "kit/widgets/tool_button.h"

#include <QHBoxLayout>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

// The task card's widgets and their arrangement.
class Ui_TaskCard
{
public:
    QHBoxLayout *cardHorizontalLayout;
    ImageLabel *LogoPixmapLabel;
    QVBoxLayout *verticalLayout;
    ::TitleLabel *TitleLabel;
    QHBoxLayout *horizontalLayout;
    QVBoxLayout *verticalLayout_2;
    QHBoxLayout *statusHorizonLayout;
    IconBodyLabel *speedLabel;
    IconBodyLabel *leftTimeLabel;
    IconBodyLabel *processLabel;
    QHBoxLayout *infoHorizonLayout;
    IconBodyLabel *infoLabel;
    PrimaryToolButton *pauseButton;
    ToolButton *folderButton;
    ToolButton *cancelButton;

    // The card's width where the window has room; a narrow screen may make it narrower.
    static constexpr int nominalWidth = 793;

    // Call it once per card: the outer layout is installed on the card itself, and a widget
    // accepts only one layout.
    void setupUi(QWidget *TaskCard)
    {
        TaskCard->resize(nominalWidth, 119);
        TaskCard->setMinimumSize(nominalWidth, 119);
        // Together with the minimum above this fixes the height at 119, while the width can still
        // grow.
        TaskCard->setMaximumHeight(119);

        cardHorizontalLayout = new QHBoxLayout(TaskCard);

        LogoPixmapLabel = new ImageLabel(TaskCard);
        LogoPixmapLabel->setFixedSize(91, 91);
        LogoPixmapLabel->setScaledContents(true);
        cardHorizontalLayout->addWidget(LogoPixmapLabel, 0, Qt::AlignCenter);

        verticalLayout = new QVBoxLayout();
        verticalLayout->setSpacing(0);

        // The leading :: is needed because the member of the same name hides the class in this
        // scope.
        TitleLabel = new ::TitleLabel(TaskCard);
        TitleLabel->setFixedHeight(38);
        TitleLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // A long name is cut at the card's edge instead of widening the card.
        TitleLabel->setMinimumWidth(1);
        verticalLayout->addWidget(TitleLabel);
        verticalLayout->addSpacing(15);

        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setSpacing(6);

        verticalLayout_2 = new QVBoxLayout();
        verticalLayout_2->setSpacing(0);
        // The fixed heights add up against the card's 119: 38 + 15 for the title and its gap, then
        // 15 + 19 + 19 for this column when both text rows are visible, 106 in all before margins.
        // A taller row has to fit in what remains.
        verticalLayout_2->addSpacing(15);

        statusHorizonLayout = new QHBoxLayout();
        statusHorizonLayout->setSpacing(8);
        speedLabel = new IconBodyLabel(QString(), FluentIcon::HighSpeed, TaskCard);
        leftTimeLabel = new IconBodyLabel(QString(), FluentIcon::Stopwatch, TaskCard);
        processLabel = new IconBodyLabel(QString(), FluentIcon::Library, TaskCard);
        for (IconBodyLabel *label : {speedLabel, leftTimeLabel, processLabel}) {
            label->setFixedHeight(19);
            statusHorizonLayout->addWidget(label);
        }
        // Takes the spare width, so the three labels stay together at the left.
        statusHorizonLayout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
        verticalLayout_2->addLayout(statusHorizonLayout);

        infoHorizonLayout = new QHBoxLayout();
        infoHorizonLayout->setSpacing(8);
        infoLabel = new IconBodyLabel(QString(), FluentIcon::Info, TaskCard);
        infoLabel->setFixedHeight(19);
        // Lets a long message shrink with the card rather than force a larger minimum width on it.
        infoLabel->setMinimumWidth(1);
        infoHorizonLayout->addWidget(infoLabel);
        verticalLayout_2->addLayout(infoHorizonLayout);

        // Only the text column has a stretch factor, so it absorbs extra width and the buttons
        // stay at the right edge.
        horizontalLayout->addLayout(verticalLayout_2, 1);

        pauseButton = new PrimaryToolButton(FluentIcon::Pause, TaskCard);
        folderButton = new ToolButton(FluentIcon::Folder, TaskCard);
        cancelButton = new ToolButton(FluentIcon::Delete, TaskCard);
        // The cast gives the list a single element type; without it the braces mix two pointer
        // types and the loop does not compile.
        for (ToolButton *button : {static_cast<ToolButton *>(pauseButton), folderButton, cancelButton}) {
            button->setFixedSize(31, 31);
            horizontalLayout->addWidget(button);
        }
        verticalLayout->addLayout(horizontalLayout);
        cardHorizontalLayout->addLayout(verticalLayout);

        // Has to come last, as it sets texts on labels created above.
        retranslateUi(TaskCard);
    }

    void retranslateUi(QWidget *)
    {
        using namespace Qt::StringLiterals;
        speedLabel->setText(u"下载速度"_s);
        leftTimeLabel->setText(u"剩余时间"_s);
        processLabel->setText(u"下载进度"_s);
        infoLabel->setText(u"若任务初始化过久，请检查网络连接后重试."_s);
    }
};
