#pragma once

#include <QWidget>

class QVBoxLayout;
class StrongBodyLabel;

// A titled column of setting cards: the title in strong body text above the
// cards, which sit 4 px apart. The group's height follows its cards.
class SettingCardGroup : public QWidget
{
    Q_OBJECT

public:
    explicit SettingCardGroup(const QString &title, QWidget *parent = nullptr);

    void addSettingCard(QWidget *card);
    void addSettingCards(const QList<QWidget *> &cards);

    StrongBodyLabel *titleLabel() const { return m_titleLabel; }
    QVBoxLayout *cardLayout() const { return m_cardLayout; }

private:
    StrongBodyLabel *m_titleLabel;
    QVBoxLayout *m_vBoxLayout;
    QVBoxLayout *m_cardLayout;
};
