#pragma once

#include <QImage>
#include <QMargins>
#include <QMenu>

// A pop-up menu with the Fluent menu look: a translucent tinted panel with 8 px
// corners, 4 px rounded item highlights and a soft shadow. Where the screen
// behind can be read (Windows, X11) that backdrop is blurred under the tint;
// elsewhere the tint's solid fallback colour is used. A QMenu, so it also
// serves as a tray icon's context menu. Subclasses correct where it opens by
// overriding adjustPosition(), which runs each time the menu is shown.
class AcrylicMenu : public QMenu
{
    Q_OBJECT

public:
    explicit AcrylicMenu(QWidget *parent = nullptr);
    explicit AcrylicMenu(const QString &title, QWidget *parent = nullptr);

    // The transparent margins around the visible panel (room for the shadow).
    QMargins panelMargins() const;
    // The width the menu asks for, margins included.
    int preferredWidth() const { return sizeHint().width(); }

    void setBlurEnabled(bool enabled) { m_blurEnabled = enabled; }
    bool isBlurEnabled() const { return m_blurEnabled; }

    // Keeps a menu of the given size at pos inside area: shifted left or up
    // when it would leave it.
    static QPoint keepInside(const QPoint &pos, const QSize &size, const QRect &area);

    static constexpr int shadowMargin = 12;

protected:
    // Default: keep the menu on its screen's available area.
    virtual void adjustPosition();
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void init();
    void restyle();
    void grabBackdrop();

    QImage m_backdrop;
    bool m_blurEnabled = true;
};
