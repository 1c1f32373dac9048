#include "kit/widgets/setting_card.h"

#include "kit/fluent_colors.h"
#include "kit/style_sheet_manager.h"
#include "kit/widgets/body_label.h"
#include "kit/widgets/caption_label.h"
#include "kit/widgets/icon_widget.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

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
    m_textLayout->addWidget(m_titleLabel, 0, Qt::AlignLeft | Qt::AlignVCenter);
    m_textLayout->addWidget(m_contentLabel, 0, Qt::AlignLeft | Qt::AlignVCenter);
    m_textLayout->setAlignment(Qt::AlignVCenter);
    m_hBoxLayout->addLayout(m_textLayout, 1);
    m_hBoxLayout->addSpacing(16);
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

void SettingCard::updateHeight()
{
    setFixedHeight(m_contentLabel->text().isEmpty() ? 50 : 70);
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
