#pragma once

#include <QAbstractButton>

// A caption button of the kit's title bar (46 x 32), with a glyph drawn in lines
// so it stays crisp at every scale. The close button turns red on hover.
class TitleBarButton : public QAbstractButton
{
    Q_OBJECT

public:
    enum class Kind { Minimize, Maximize, Close };

    explicit TitleBarButton(Kind kind, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    // Maximize shows the restore glyph while the window is maximised.
    void setMaximized(bool maximized);
    QSize sizeHint() const override { return {46, 32}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Kind m_kind;
    bool m_maximized = false;
    bool m_hovered = false;
};
