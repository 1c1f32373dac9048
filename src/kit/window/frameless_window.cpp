/*
 * Makes a window without a system frame resizable from its edges and keeps its title bar across
 * the top. Mouse moves on the native window go through eventFilter() to updateEdgeCursor(), which
 * remembers the edges under the pointer in m_cursorEdges. A left press then starts the system's
 * resize with those remembered edges. Leaving the window or changing its state clears them.
 */
#include "kit/window/frameless_window.h"

#include "kit/fluent_colors.h"
#include "kit/platform/window_effect.h"
#include "kit/style_sheet_manager.h"
#include "kit/window/title_bar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

FramelessWindow::FramelessWindow(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint),
      m_titleBar(new TitleBar(this))
{
    setMouseTracking(true);
    m_titleBar->raise();
    StyleSheetManager::repaintOnStyleChange(this);
    // The title bar follows later calls of setWindowTitle() and setWindowIcon() on the window.
    connect(this, &QWidget::windowTitleChanged, m_titleBar, &TitleBar::setTitle);
    connect(this, &QWidget::windowIconChanged, m_titleBar, &TitleBar::setIcon);
}

void FramelessWindow::setBackgroundPainted(bool painted)
{
    m_backgroundPainted = painted;
    update();
}

// Corners give two edges. With size 800 x 600 and border 5, the point (797, 2) gives right and
// top, since 797 >= 795 and 2 < 5; (400, 300) gives none. Points outside the window also give
// none, and callers use (-1, -1) for that.
Qt::Edges FramelessWindow::edgesAt(const QSize &size, const QPoint &pos, int border)
{
    Qt::Edges edges;
    if (pos.x() < 0 || pos.y() < 0 || pos.x() >= size.width() || pos.y() >= size.height())
        return edges;
    if (pos.x() < border)
        edges |= Qt::LeftEdge;
    else if (pos.x() >= size.width() - border)
        edges |= Qt::RightEdge;
    if (pos.y() < border)
        edges |= Qt::TopEdge;
    else if (pos.y() >= size.height() - border)
        edges |= Qt::BottomEdge;
    return edges;
}

void FramelessWindow::showEvent(QShowEvent *event)
{
    // Watch the native window: its edge pixels belong to child widgets.
    if (!m_filterInstalled && isWindow() && windowHandle()) {
        // The native window need not exist in the constructor, so the filter is installed on show;
        // the flag keeps later shows from repeating this.
        windowHandle()->installEventFilter(this);
        m_filterInstalled = true;
        // Windows 11 rounds a frameless window only when asked; elsewhere this does nothing.
        WindowEffect::setWindowAttribute(winId(), WindowEffect::attributeWindowCornerPreference,
                                         WindowEffect::cornerRound);
    }
    QWidget::showEvent(event);
}

void FramelessWindow::updateEdgeCursor(const QPoint &pos)
{
    // A maximized or full-screen window has no edges to drag, so the result is empty there and the
    // press handler starts no resize.
    const Qt::Edges edges = (m_resizeEnabled && !isMaximized() && !isFullScreen()) ? edgesAt(size(), pos, resizeBorder)
                                                                                   : Qt::Edges();
    // Moves arrive often; the cursor is touched only when the edges change.
    if (edges == m_cursorEdges)
        return;
    m_cursorEdges = edges;
    if (!edges) {
        unsetCursor();
    } else if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge)) {
        // The two diagonals differ: top left and bottom right share this cursor, the other two
        // corners the next one.
        setCursor(Qt::SizeFDiagCursor);
    } else if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge)) {
        setCursor(Qt::SizeBDiagCursor);
    } else if (edges & (Qt::LeftEdge | Qt::RightEdge)) {
        setCursor(Qt::SizeHorCursor);
    } else {
        setCursor(Qt::SizeVerCursor);
    }
}

bool FramelessWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == windowHandle()) {
        if (event->type() == QEvent::MouseMove) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->buttons() == Qt::NoButton)
                updateEdgeCursor(mouse->position().toPoint());
        } else if (event->type() == QEvent::MouseButtonPress) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            // Consumed only if the platform took over the resize; when startSystemResize() returns
            // false, the press reaches the widgets as usual.
            if (mouse->button() == Qt::LeftButton && m_cursorEdges && windowHandle()->startSystemResize(m_cursorEdges))
                return true;
        } else if (event->type() == QEvent::Leave) {
            // A point outside the window, which clears the edges and the cursor.
            updateEdgeCursor(QPoint(-1, -1));
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FramelessWindow::paintEvent(QPaintEvent *)
{
    if (!m_backgroundPainted)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), FluentColors::color(FluentColor::SolidBackgroundFillColorBase));
}

void FramelessWindow::resizeEvent(QResizeEvent *event)
{
    m_titleBar->setGeometry(0, 0, width(), m_titleBar->height());
    QWidget::resizeEvent(event);
}

void FramelessWindow::changeEvent(QEvent *event)
{
    // The pointer may rest on an edge while the window is maximized, without any mouse move to
    // clear the resize cursor.
    if (event->type() == QEvent::WindowStateChange)
        updateEdgeCursor(QPoint(-1, -1));
    QWidget::changeEvent(event);
}
