#pragma once

#include "kit/widgets/message_box.h"

class CheckBox;
class StrongBodyLabel;

// Asks before a task is deleted, naming it under the question when one task is meant;
// "彻底删除" also deletes its files.
class DelDialog : public MessageBox
{
    Q_OBJECT

public:
    explicit DelDialog(QWidget *parent = nullptr, const QString &taskName = QString());

    // The task's name, shortened in its middle when long; hidden without a name.
    StrongBodyLabel *nameLabel;
    CheckBox *checkBox;

    // How wide the name may be drawn before it gives way in its middle.
    static constexpr int nameWidth = 480;
};
