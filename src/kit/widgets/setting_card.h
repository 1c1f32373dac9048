#pragma once

#include "kit/fluent_icon.h"

#include <QFrame>

class QHBoxLayout;
class QVBoxLayout;
class BodyLabel;
class CaptionLabel;
class IconWidget;

// A settings row: icon, title and a content line on the left, controls on the
// right (addWidget), on a card 70 px high (50 px without content), taller where the
// content wraps into more lines than that holds.
class SettingCard : public QFrame
{
    Q_OBJECT

public:
    SettingCard(FluentIcon icon, const QString &title, const QString &content = {}, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setContent(const QString &content);
    QString title() const;
    QString content() const;
    void setIconSize(int size);

    // Adds a control at the right end, 16 px from the edge.
    void addWidget(QWidget *widget, int stretch = 0);

    BodyLabel *titleLabel() const { return m_titleLabel; }
    CaptionLabel *contentLabel() const { return m_contentLabel; }
    QHBoxLayout *hBoxLayout() const { return m_hBoxLayout; }

    // Off: the card draws no fill and border of its own (for use inside another card).
    void setBackgroundVisible(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateHeight();

    IconWidget *m_iconWidget;
    BodyLabel *m_titleLabel;
    CaptionLabel *m_contentLabel;
    QHBoxLayout *m_hBoxLayout;
    QVBoxLayout *m_textLayout;
    bool m_background = true;
};
