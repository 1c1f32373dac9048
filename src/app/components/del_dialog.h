#pragma once

#include "kit/widgets/message_box.h"

class CheckBox;

// Asks before a task is deleted; "彻底删除" also deletes its files.
class DelDialog : public MessageBox
{
    Q_OBJECT

public:
    explicit DelDialog(QWidget *parent = nullptr);

    CheckBox *checkBox;
};
