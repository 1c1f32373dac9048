#pragma once

#include <QPointer>
#include <QWidget>

class FlyoutView;

// A light-dismiss pop-up that shows a view next to a target widget: above it
// when there is room, else below, centred on it and kept on the screen.
// Rounded 8 px panel on the flyout colour with a soft shadow.
class Flyout : public QWidget
{
    Q_OBJECT

public:
    explicit Flyout(FlyoutView *view, QWidget *parent = nullptr, bool deleteOnClose = true);

    // Shows the view pointing at target; returns the flyout.
    static Flyout *make(FlyoutView *view, QWidget *target, QWidget *parent = nullptr, bool deleteOnClose = true);
    static Flyout *create(const QString &title, const QString &content, const QPixmap &image, bool isClosable,
                          QWidget *target, QWidget *parent = nullptr);

    FlyoutView *view() const { return m_view; }
    void exec(const QPoint &globalTopLeft);
    void showAt(QWidget *target);

    // The top-left corner of a flyout of the given outer size, pointing at target
    // (global rectangle), gap pixels from target, wholly inside screen. margin is
    // the shadow margin around the visible panel.
    static QPoint placement(const QRect &target, const QSize &size, const QRect &screen, int gap, int margin);

    static constexpr int shadowMargin = 16;

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void fitToContent();

    FlyoutView *m_view;
};
