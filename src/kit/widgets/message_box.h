#pragma once

#include "kit/widgets/mask_dialog_base.h"

class PrimaryPushButton;
class PushButton;
class QLabel;
class QVBoxLayout;

// A modal message over a window behind a dimming mask: a title, a text, room
// for more widgets below the text (textLayout), and the confirm and cancel
// buttons. A click on the mask cancels.
class MessageBox : public MaskDialogBase
{
    Q_OBJECT

public:
    MessageBox(const QString &title, const QString &content, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_titleLabel; }
    QLabel *contentLabel() const { return m_contentLabel; }
    // Extra widgets go here, under the text (a check box, for example).
    QVBoxLayout *textLayout() const { return m_textLayout; }
    PrimaryPushButton *yesButton() const { return m_yesButton; }
    PushButton *cancelButton() const { return m_cancelButton; }
    void hideCancelButton();

Q_SIGNALS:
    void yesClicked();
    void cancelClicked();

private:
    void connectSignalToSlot();

    QLabel *m_titleLabel;
    QLabel *m_contentLabel;
    QVBoxLayout *m_textLayout;
    QFrame *m_buttonGroup;
    PrimaryPushButton *m_yesButton;
    PushButton *m_cancelButton;
};
