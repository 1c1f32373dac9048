#include "kit/widgets/setting_card.h"

#include "kit/fluent_colors.h"
#include "kit/style_sheet_manager.h"
#include "kit/widgets/body_label.h"
#include "kit/widgets/caption_label.h"
#include "kit/widgets/icon_widget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

SettingCard::SettingCard(FluentIcon icon, const QString &title, const QString &content, QWidget *parent)
    : QFrame(parent),
      m_iconWidget(new IconWidget(icon, this)),
      m_titleLabel(new BodyLabel(title, this)),
      m_contentLabel(new CaptionLabel(content, this)),
      m_hBoxLayout(new QHBoxLayout(this)),
      m_textLayout(new QVBoxLayout)
{
    m_contentLabel->setColorToken(FluentColor::TextFillColorSecondary);
    // On a narrow window the description takes a second line rather than pushing the
    // card's controls out of view.
    m_contentLabel->setWordWrap(true);
    m_hBoxLayout->setContentsMargins(16, 0, 16, 0);
    m_hBoxLayout->setSpacing(0);
    m_hBoxLayout->addWidget(m_iconWidget, 0, Qt::AlignVCenter);
    m_hBoxLayout->addSpacing(16);
    m_textLayout->setContentsMargins(0, 0, 0, 0);
    m_textLayout->setSpacing(0);
    // Stretches centre the two lines: the layout itself fills the card, so that a wrapped
    // description gets the height its width needs.
    m_textLayout->addStretch(1);
    m_textLayout->addWidget(m_titleLabel, 0, Qt::AlignLeft | Qt::AlignVCenter);
    // The whole width: a wrapped label's own preferred width would be narrower than the
    // height it was given is meant for.
    m_textLayout->addWidget(m_contentLabel);
    m_textLayout->addStretch(1);
    m_hBoxLayout->addLayout(m_textLayout, 1);
    m_hBoxLayout->addSpacing(16);
    m_contentLabel->installEventFilter(this);
    setContent(content);
    StyleSheetManager::repaintOnStyleChange(this);
}

void SettingCard::setTitle(const QString &title)
{
    m_titleLabel->setText(title);
}

void SettingCard::setContent(const QString &content)
{
    m_contentLabel->setText(content);
    m_contentLabel->setVisible(!content.isEmpty());
    updateHeight();
}

QString SettingCard::title() const
{
    return m_titleLabel->text();
}

QString SettingCard::content() const
{
    return m_contentLabel->text();
}

void SettingCard::setIconSize(int size)
{
    m_iconWidget->setFixedSize(size, size);
}

void SettingCard::addWidget(QWidget *widget, int stretch)
{
    m_hBoxLayout->addWidget(widget, stretch, Qt::AlignVCenter);
}

void SettingCard::setBackgroundVisible(bool on)
{
    m_background = on;
    update();
}

bool SettingCard::eventFilter(QObject *watched, QEvent *event)
{
    // The description's own width is what its wrapping depends on; it is known only once
    // the layout has placed it and it is shown.
    if (watched == m_contentLabel && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        updateHeight();
    return QFrame::eventFilter(watched, event);
}

void SettingCard::updateHeight()
{
    if (m_contentLabel->text().isEmpty()) {
        setFixedHeight(50);
        return;
    }
    // A description squeezed beside wide controls grows the card rather than being cut off;
    // until it is shown, its width is not the one it will have.
    if (!m_contentLabel->isVisible()) {
        setFixedHeight(70);
        return;
    }
    constexpr int padding = 12;
    const int text = m_titleLabel->sizeHint().height() + m_contentLabel->heightForWidth(m_contentLabel->width());
    setFixedHeight(std::max(70, text + 2 * padding));
}

void SettingCard::paintEvent(QPaintEvent *)
{
    if (!m_background)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(FluentColors::color(FluentColor::CardStrokeColorDefault), 1));
    painter.setBrush(FluentColors::color(FluentColor::CardBackgroundFillColorDefault));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}
