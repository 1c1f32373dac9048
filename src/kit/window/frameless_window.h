#pragma once

#include <QWidget>

class TitleBar;

// A top-level window without the system frame: it draws its own title bar
// (titleBar(), laid over the top edge) and is resized from its edges.
// Subclasses lay out their content below titleBar()->height().
class FramelessWindow : public QWidget
{
    Q_OBJECT

public:
    explicit FramelessWindow(QWidget *parent = nullptr);

    TitleBar *titleBar() const { return m_titleBar; }
    void setResizeEnabled(bool enabled) { m_resizeEnabled = enabled; }
    bool isResizeEnabled() const { return m_resizeEnabled; }
    // Whether the window paints its solid base colour; turn off when a window
    // material (Mica, Acrylic) shows through.
    void setBackgroundPainted(bool painted);

    // The edges of a window of the given size that a point lies on, within border pixels.
    static Qt::Edges edgesAt(const QSize &size, const QPoint &pos, int border);
    static constexpr int resizeBorder = 5;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateEdgeCursor(const QPoint &pos);

    TitleBar *m_titleBar;
    bool m_resizeEnabled = true;
    bool m_backgroundPainted = true;
    bool m_filterInstalled = false;
    Qt::Edges m_cursorEdges;
};
