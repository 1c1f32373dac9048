/*
 * Fills the panel of MaskDialogBase with a stretching text area above a button row of fixed
 * height. The two buttons emit their own signal and then close the dialog through accept() or
 * reject(), while the mask, the focus and the sizing stay with the base, which reads the width
 * limits set here when the dialog is first shown.
 */
#include "kit/widgets/message_box.h"

#include "kit/fluent_font.h"
#include "kit/style_sheet_manager.h"
#include "kit/widgets/primary_push_button.h"
#include "kit/widgets/push_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

MessageBox::MessageBox(const QString &title, const QString &content, QWidget *parent)
    : MaskDialogBase(parent),
      m_titleLabel(new QLabel(title, widget)),
      m_contentLabel(new QLabel(content, widget)),
      m_textLayout(new QVBoxLayout),
      m_buttonGroup(new QFrame(widget)),
      m_yesButton(new PrimaryPushButton(u"确定"_s, m_buttonGroup)),
      m_cancelButton(new PushButton(u"取消"_s, m_buttonGroup))
{
    // The sheet below selects by these object names, so a name and its selector must change
    // together.
    widget->setObjectName(u"messageBoxPanel"_s);
    m_buttonGroup->setObjectName(u"buttonGroup"_s);
    m_titleLabel->setObjectName(u"titleLabel"_s);
    m_contentLabel->setObjectName(u"contentLabel"_s);
    m_titleLabel->setFont(FluentFont::font(FluentFont::Style::Subtitle));
    m_contentLabel->setFont(FluentFont::font(FluentFont::Style::Body));
    m_contentLabel->setWordWrap(true);
    m_contentLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    widget->setMinimumWidth(320);
    widget->setMaximumWidth(548);
    m_contentLabel->setMinimumWidth(272);

    auto *panelLayout = new QVBoxLayout(widget);
    // One pixel on each side keeps the children off the panel's border; the 7 px corners of the
    // text area are the panel's 8 px less that border.
    panelLayout->setContentsMargins(1, 1, 1, 1);
    panelLayout->setSpacing(0);
    m_textLayout->setContentsMargins(24, 24, 24, 24);
    m_textLayout->setSpacing(12);
    m_textLayout->addWidget(m_titleLabel, 0, Qt::AlignTop);
    m_textLayout->addWidget(m_contentLabel, 0, Qt::AlignTop);
    auto *contentArea = new QFrame(widget);
    contentArea->setObjectName(u"contentArea"_s);
    contentArea->setLayout(m_textLayout);
    panelLayout->addWidget(contentArea, 1);
    panelLayout->addWidget(m_buttonGroup);

    // The 24 px margins above and below leave 32 px, the height a PushButton asks for.
    m_buttonGroup->setFixedHeight(80);
    auto *buttons = new QHBoxLayout(m_buttonGroup);
    buttons->setContentsMargins(24, 24, 24, 24);
    buttons->setSpacing(8);
    buttons->addWidget(m_yesButton, 1);
    buttons->addWidget(m_cancelButton, 1);
    // Return pressed while the panel has the focus travels up to QDialog, which clicks the default
    // button.
    m_yesButton->setDefault(true);

    // Top part on the alternate layer, the command area on the base colour, 8 px corners.
    setThemedStyleSheet(widget, u"#messageBoxPanel { background: @SolidBackgroundFillColorBase;"
                                " border: 1px solid @SurfaceStrokeColorDefault; border-radius: 8px; }"
                                "#contentArea { background: @LayerFillColorAlt; border: none;"
                                " border-top-left-radius: 7px; border-top-right-radius: 7px; }"
                                "#titleLabel, #contentLabel { color: @TextFillColorPrimary; background: transparent; }"
                                "#buttonGroup { background: transparent;"
                                " border: none; border-top: 1px solid @CardStrokeColorDefault; }"_s);
    setShadowEffect(60, QPointF(0, 10), QColor(0, 0, 0, 50));
    connectSignalToSlot();
}

void MessageBox::connectSignalToSlot()
{
    // The signal goes out before accept(), so directly connected slots run while the dialog is
    // still open.
    connect(m_yesButton, &QAbstractButton::clicked, this, [this] {
        Q_EMIT yesClicked();
        accept();
    });
    // Escape and a closing click on the mask call reject() without cancelClicked(); rejected()
    // covers these ways too.
    connect(m_cancelButton, &QAbstractButton::clicked, this, [this] {
        Q_EMIT cancelClicked();
        reject();
    });
}

void MessageBox::hideCancelButton()
{
    // The layout gives the confirm button the whole row; Escape still rejects the dialog.
    m_cancelButton->hide();
    m_yesButton->setFocus();
}
