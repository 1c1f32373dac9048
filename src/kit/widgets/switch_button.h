#pragma once

#include <QAbstractButton>

class QVariantAnimation;

// A Fluent toggle switch: 40 x 20 pill track, knob sliding between off and on,
// followed by the on or off text. Space or Enter toggles it; toggled(bool)
// reports each change (checkedChanged is the same event under a clearer name).
class SwitchButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit SwitchButton(QWidget *parent = nullptr);

    // Texts shown beside the track; "关" and "开" unless set. Empty hides the text.
    void setOffText(const QString &text);
    void setOnText(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void checkedChanged(bool checked);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void connectSignalToSlot();
    void onToggled(bool checked);

    QString m_offText;
    QString m_onText;
    QVariantAnimation *m_knobAnimation;
    qreal m_knob = 0; // 0 off .. 1 on
};
