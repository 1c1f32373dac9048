#pragma once

#include <QComboBox>

// A Fluent drop-down: a standard button face with the current text and a
// chevron, its list in the flyout colours. Keyboard: arrows change the entry,
// Space/Enter/Alt+Down open the list, Esc closes it.
class ComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit ComboBox(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void showPopup() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};
