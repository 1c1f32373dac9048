#pragma once

#include <QColor>
#include <QDialog>
#include <QFrame>
#include <QPointer>

#include <optional>

// A modal dialog drawn inside its parent's window: a dimming mask covers the
// whole window and a panel (`widget`) sits in its middle with a shadow. A click
// on the mask rejects the dialog unless turned off. Subclasses fill `widget`.
// While open it holds the keyboard as a window would: Tab and Shift+Tab cycle
// through its own controls, focus cannot move to the widgets under the mask,
// Escape rejects it, and on closing the focus goes back where it was.
// The panel opens at the size its content gave it with resize() (within its own
// limits), or else at its size hint, and never grows past its window: where the
// window leaves less room than the panel's own minimum, the panel takes what there
// is (a tall content should scroll inside it, with its buttons outside the
// scrolled part).
class MaskDialogBase : public QDialog
{
    Q_OBJECT

public:
    explicit MaskDialogBase(QWidget *parent = nullptr);

    // The centred panel that holds the dialog's content. It has the dialog look
    // (base colour, 1 px surface stroke, 8 px corners) until given a style of its own.
    QFrame *widget;

    void setMaskColor(const QColor &color);
    QColor maskColor() const { return m_maskColor; }
    void setShadowEffect(qreal blurRadius = 60, const QPointF &offset = QPointF(0, 10),
                         const QColor &color = QColor(0, 0, 0, 50));
    void setClosableOnMaskClicked(bool closable) { m_closableOnMaskClicked = closable; }
    bool isClosableOnMaskClicked() const { return m_closableOnMaskClicked; }

    // The mask colour of the token sheet (black at 30 %).
    static QColor defaultMaskColor();

    void setVisible(bool visible) override;
    // The room kept between the panel and each edge of its window.
    static constexpr int windowMargin = 12;

Q_SIGNALS:
    void maskClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void fitToWindow();
    // The panel's own size limits, bounded by the room the window leaves.
    void fitPanel(const QSize &room);
    void onFocusChanged(QWidget *now);
    // The open dialog that holds the keyboard of this dialog's window: the last one opened.
    bool holdsKeyboard() const;

    QPointer<QWidget> m_focusBefore;
    QPointer<QWidget> m_lastFocus;
    QColor m_maskColor;
    // The panel's size as its content set it, before any window bounded it.
    struct PanelSize
    {
        QSize minimum;
        QSize maximum;
        std::optional<QSize> requested;
    };
    std::optional<PanelSize> m_panelSize;
    qreal m_maskOpacity = 1.0;
    bool m_closableOnMaskClicked = true;
};
