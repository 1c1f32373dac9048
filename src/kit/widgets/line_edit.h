#pragma once

#include <QLineEdit>

// A Fluent text box: 32 px high, radius 4, a strong bottom line that becomes a
// 2 px accent line while focused.
class LineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit LineEdit(QWidget *parent = nullptr);
    explicit LineEdit(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void init();
    void onStyleChanged();
};
