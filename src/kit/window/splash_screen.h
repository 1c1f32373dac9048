#pragma once

#include <QIcon>
#include <QWidget>

class TitleBar;

// Covers its parent window with the base colour and the icon in the middle,
// while the window builds its content. finish() removes it at once; fadeOut()
// lets it fade away first. It deletes itself in both cases.
class SplashScreen : public QWidget
{
    Q_OBJECT

public:
    explicit SplashScreen(const QIcon &icon, QWidget *parent);

    void setIcon(const QIcon &icon);
    QIcon icon() const { return m_icon; }
    void setIconSize(const QSize &size);
    QSize iconSize() const { return m_iconSize; }
    TitleBar *titleBar() const { return m_titleBar; }

    virtual void finish();
    void fadeOut(int durationMs = 200);

Q_SIGNALS:
    void finished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QIcon m_icon;
    QSize m_iconSize{96, 96};
    TitleBar *m_titleBar;
    bool m_finishing = false;
};
