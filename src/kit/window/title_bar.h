#pragma once

#include <QIcon>
#include <QWidget>

class QLabel;
class TitleBarButton;

// The title bar of a frameless window: icon, title and the minimise, maximise
// and close buttons. Dragging it moves the window; a double click maximises.
class TitleBar : public QWidget
{
    Q_OBJECT

public:
    explicit TitleBar(QWidget *parent = nullptr);

    void setIcon(const QIcon &icon);
    void setTitle(const QString &title);
    QString title() const;
    // Hides the icon and title (a splash screen's bar shows only the buttons).
    void setCaptionVisible(bool visible);
    void setMaximizeEnabled(bool enabled);

    TitleBarButton *minimizeButton() const { return m_minimizeButton; }
    TitleBarButton *maximizeButton() const { return m_maximizeButton; }
    TitleBarButton *closeButton() const { return m_closeButton; }

    static constexpr int defaultHeight = 48;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void connectSignalToSlot();
    void onMaximizeButtonClicked();
    void updateMaximizeButton();

    QLabel *m_iconLabel;
    QLabel *m_titleLabel;
    TitleBarButton *m_minimizeButton;
    TitleBarButton *m_maximizeButton;
    TitleBarButton *m_closeButton;
    QWidget *m_watchedWindow = nullptr;
    QIcon m_icon;
    QPoint m_dragOffset;
    bool m_manualDrag = false;
};
