/*
 * Stacks a title over an inner column of cards; the separate card layout keeps the spacing between
 * cards apart from the gap below the title.
 */
#include "kit/widgets/setting_card_group.h"

#include "kit/widgets/strong_body_label.h"

#include <QVBoxLayout>

SettingCardGroup::SettingCardGroup(const QString &title, QWidget *parent)
    : QWidget(parent),
      m_titleLabel(new StrongBodyLabel(title, this)),
      m_vBoxLayout(new QVBoxLayout(this)),
      m_cardLayout(new QVBoxLayout)
{
    m_vBoxLayout->setContentsMargins(0, 0, 0, 0);
    m_vBoxLayout->setSpacing(0);
    // Keeps the group's minimum size at what its contents need, so a parent layout cannot squash
    // the cards.
    m_vBoxLayout->setSizeConstraint(QLayout::SetMinimumSize);
    m_vBoxLayout->addWidget(m_titleLabel);
    m_vBoxLayout->addSpacing(8);
    m_cardLayout->setContentsMargins(0, 0, 0, 0);
    m_cardLayout->setSpacing(4);
    m_vBoxLayout->addLayout(m_cardLayout);
}

void SettingCardGroup::addSettingCard(QWidget *card)
{
    card->setParent(this);
    m_cardLayout->addWidget(card);
    // Resizes at once, for a group whose size no parent layout manages.
    adjustSize();
}

void SettingCardGroup::addSettingCards(const QList<QWidget *> &cards)
{
    for (QWidget *card : cards)
        addSettingCard(card);
}
