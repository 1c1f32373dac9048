/*
 * Shows a dialog as a child that covers its window: the constructor moves it into the parent's
 * window and watches that window, and fitToWindow() sizes mask and panel on showing and when the
 * window is resized. showEvent() and hideEvent() keep the shared list of open dialogs, in which
 * holdsKeyboard() finds the one that may hold a window's focus. onFocusChanged() relies on that
 * answer to pull straying focus back, and focusNextPrevChild() keeps Tab inside. Escape, and a
 * click on the mask unless turned off, end in reject().
 */
#include "kit/widgets/mask_dialog_base.h"

#include "kit/style_sheet_manager.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace {

// Open dialogs in the order they were shown; a dialog opened from another lies over it.
QList<QPointer<MaskDialogBase>> &openDialogs()
{
    static QList<QPointer<MaskDialogBase>> dialogs;
    return dialogs;
}

// A widget with a focus proxy is left out, since setFocus() on it would land on the proxy.
bool takesTabFocus(const QWidget *widget)
{
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !widget->focusProxy() && widget->isEnabled();
}

} // namespace

MaskDialogBase::MaskDialogBase(QWidget *parent)
    : QDialog(parent),
      widget(new QFrame(this)),
      m_maskColor(defaultMaskColor())
{
    // A child of the window rather than a window of its own: it needs no
    // compositor for its translucent mask and moves with the window.
    if (parent) {
        setWindowFlags(Qt::Widget);
        // The window, not the given parent, becomes parentWidget() on the next line, and its
        // resizes must refit the dialog.
        parent->window()->installEventFilter(this);
        setParent(parent->window(), Qt::Widget);
    }
    setAttribute(Qt::WA_TranslucentBackground);
    widget->setObjectName(QStringLiteral("centerWidget"));
    setThemedStyleSheet(widget, QStringLiteral("#centerWidget { background: @SolidBackgroundFillColorBase;"
                                               " border: 1px solid @SurfaceStrokeColorDefault; border-radius: 8px; }"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(widget, 0, Qt::AlignCenter);
    setShadowEffect();
    hide();
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { onFocusChanged(now); });
}

QColor MaskDialogBase::defaultMaskColor()
{
    return QColor(0, 0, 0, 0x4d);
}

void MaskDialogBase::setMaskColor(const QColor &color)
{
    m_maskColor = color;
    update();
}

void MaskDialogBase::setShadowEffect(qreal blurRadius, const QPointF &offset, const QColor &color)
{
    auto *shadow = new QGraphicsDropShadowEffect(widget);
    shadow->setBlurRadius(blurRadius);
    shadow->setOffset(offset);
    shadow->setColor(color);
    // The widget owns its effect and deletes the old one on replacement, so a pointer to it must
    // not be kept.
    widget->setGraphicsEffect(nullptr);
    widget->setGraphicsEffect(shadow);
}

void MaskDialogBase::fitToWindow()
{
    if (QWidget *host = parentWidget()) {
        fitPanel(host->size());
        setGeometry(host->rect());
    }
}

void MaskDialogBase::fitPanel(const QSize &room)
{
    // Taken once, before the limits are overwritten below: read again later, a small window's
    // bounds would pass for the panel's own and keep it from growing back.
    if (!m_panelSize) {
        m_panelSize = PanelSize{widget->minimumSize(), widget->maximumSize(), std::nullopt};
        if (widget->testAttribute(Qt::WA_Resized))
            m_panelSize->requested = widget->size();
    }
    QSize minimum = m_panelSize->minimum;
    // The layout centring the panel gives it no more than its minimum and its hint.
    if (m_panelSize->requested)
        minimum = minimum.expandedTo(m_panelSize->requested->boundedTo(m_panelSize->maximum));
    // A 400 x 300 window gives a cap of 376 x 276, so width limits of 320 to 548 become 320 to
    // 376; in a 300 px wide window both become 276. The lower bound of 0 keeps a window under 24
    // px from giving a negative size.
    const QSize cap = (room - QSize(2 * windowMargin, 2 * windowMargin)).expandedTo(QSize(0, 0));
    widget->setMinimumSize(minimum.boundedTo(cap));
    widget->setMaximumSize(m_panelSize->maximum.boundedTo(cap));
}

void MaskDialogBase::setVisible(bool visible)
{
    // Before the layout places the panel on showing: it must see the panel's size first.
    if (visible && !isVisible())
        fitToWindow();
    QDialog::setVisible(visible);
}

void MaskDialogBase::showEvent(QShowEvent *event)
{
    fitToWindow();
    raise();
    // The mask fades in quickly (83 ms, linear); the panel appears at once.
    auto *fade = new QVariantAnimation(this);
    fade->setDuration(83);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_maskOpacity = value.toReal();
        update();
    });
    m_maskOpacity = 0.0;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    // Read before the focus moves to the panel, for hideEvent() to give back.
    m_focusBefore = QApplication::focusWidget();
    // Listed before the panel takes the focus: otherwise a dialog below it in the same window
    // would still hold the keyboard and pull the focus back. Removing first keeps a single entry
    // per dialog.
    openDialogs().removeAll(this);
    openDialogs().append(this);
    widget->setFocus();
    QDialog::showEvent(event);
}

void MaskDialogBase::hideEvent(QHideEvent *event)
{
    // Off the list before the focus moves, so that holdsKeyboard() already answers for a dialog
    // left open below.
    openDialogs().removeAll(this);
    openDialogs().removeAll(nullptr);
    // Back where the user was, not on whatever follows the dialog in the focus chain.
    if (isAncestorOf(QApplication::focusWidget())) {
        if (m_focusBefore && m_focusBefore->isVisible() && m_focusBefore->window() == window())
            m_focusBefore->setFocus(Qt::OtherFocusReason);
        else
            window()->setFocus(Qt::OtherFocusReason);
    }
    QDialog::hideEvent(event);
}

bool MaskDialogBase::holdsKeyboard() const
{
    // Searches from the newest dialog back: the first entry in this window decides, and dialogs of
    // other windows are passed over.
    for (auto it = openDialogs().crbegin(); it != openDialogs().crend(); ++it) {
        if (*it && (*it)->window() == window())
            return *it == this;
    }
    return false;
}

void MaskDialogBase::onFocusChanged(QWidget *now)
{
    // Focus that leaves the application or goes to another top-level window is left alone.
    if (!now || !isVisible() || now->window() != window())
        return;
    if (isAncestorOf(now)) {
        m_lastFocus = now;
        return;
    }
    if (!holdsKeyboard())
        return;
    // Programmatic focus changes behind the mask would take the keyboard out of the dialog.
    QWidget *back = m_lastFocus && m_lastFocus->isVisible() && isAncestorOf(m_lastFocus) ? m_lastFocus.data() : widget;
    back->setFocus(Qt::OtherFocusReason);
}

bool MaskDialogBase::focusNextPrevChild(bool next)
{
    if (!isVisible())
        return QDialog::focusNextPrevChild(next);
    QList<QWidget *> chain;
    // The focus chain is a ring through the whole window, so the walk ends back at the dialog and
    // must drop the widgets outside it.
    for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (isAncestorOf(w) && w->isVisible() && takesTabFocus(w))
            chain.append(w);
    }
    // True tells Qt that the key is dealt with, so the focus stays even with no control to go to.
    if (chain.isEmpty())
        return true;
    qsizetype index = chain.indexOf(QApplication::focusWidget());
    // With the focus on none of them, as when the panel has it, Tab goes to the first and
    // Shift+Tab to the last: for three controls (2 + 1) % 3 = 0 and (0 + 2) % 3 = 2.
    if (index < 0)
        index = next ? chain.size() - 1 : 0;
    const qsizetype target = (index + (next ? 1 : chain.size() - 1)) % chain.size();
    chain.at(target)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool MaskDialogBase::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        fitToWindow();
    return QDialog::eventFilter(watched, event);
}

void MaskDialogBase::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && !widget->geometry().contains(event->position().toPoint())) {
        // Sent even when such a click does not close the dialog.
        Q_EMIT maskClicked();
        if (m_closableOnMaskClicked)
            reject();
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

void MaskDialogBase::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

void MaskDialogBase::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor mask = m_maskColor;
    // The fade scales the colour's own alpha: the default of about 0.30 is about 0.15 halfway
    // through.
    mask.setAlphaF(mask.alphaF() * m_maskOpacity);
    painter.fillRect(rect(), mask);
}
