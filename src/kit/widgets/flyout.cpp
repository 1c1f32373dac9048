#include "kit/widgets/flyout.h"

#include "kit/fluent_colors.h"
#include "kit/style_sheet_manager.h"
#include "kit/widgets/flyout_view.h"
#include "kit/widgets/popup_shadow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScreen>

Flyout::Flyout(FlyoutView *view, QWidget *parent, bool deleteOnClose)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
      m_view(view)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose, deleteOnClose);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(shadowMargin + 1, shadowMargin + 1, shadowMargin + 1, shadowMargin + 1);
    layout->addWidget(view);
    view->setParent(this);
    view->setMinimumWidth(96);
    view->setMaximumWidth(qMax(456, view->minimumSizeHint().width()));
    StyleSheetManager::repaintOnStyleChange(this);
    connect(view, &FlyoutView::closed, this, &QWidget::close);
}

Flyout *Flyout::make(FlyoutView *view, QWidget *target, QWidget *parent, bool deleteOnClose)
{
    auto *flyout = new Flyout(view, parent, deleteOnClose);
    flyout->showAt(target);
    return flyout;
}

Flyout *Flyout::create(const QString &title, const QString &content, const QPixmap &image, bool isClosable,
                       QWidget *target, QWidget *parent)
{
    return make(new FlyoutView(title, content, image, isClosable), target, parent);
}

QPoint Flyout::placement(const QRect &target, const QSize &size, const QRect &screen, int gap, int margin)
{
    const int panelHeight = size.height() - 2 * margin;
    int x = target.x() + target.width() / 2 - size.width() / 2;
    int y = target.top() - gap - panelHeight - margin;
    if (y + margin < screen.top())
        y = target.bottom() + 1 + gap - margin;
    // The whole window, shadow included, stays on the screen: a window partly off it is
    // pushed back or cut by some systems. One wider than the screen starts at its left.
    x = qMax(screen.left(), qMin(x, screen.right() + 1 - size.width()));
    y = qMax(screen.top(), qMin(y, screen.bottom() + 1 - size.height()));
    return {x, y};
}

void Flyout::fitToContent()
{
    // adjustSize() would cap a window at 2/3 of the screen and cut wide views.
    // A picture's height is known once the width is, hence the second pass; a
    // hidden view gets its resize event only when shown, too late for placing it.
    for (int pass = 0; pass < 2; ++pass) {
        layout()->invalidate();
        layout()->activate();
        resize(sizeHint());
        layout()->invalidate();
        layout()->activate(); // lays the view out at the new width
        m_view->updateImage();
    }
}

void Flyout::showAt(QWidget *target)
{
    fitToContent();
    if (!target) {
        exec(QCursor::pos());
        return;
    }
    const QRect targetRect(target->mapToGlobal(QPoint(0, 0)), target->size());
    QScreen *screen = target->screen() ? target->screen() : QGuiApplication::primaryScreen();
    exec(placement(targetRect, size(), screen->availableGeometry(), 8, shadowMargin));
}

void Flyout::exec(const QPoint &globalTopLeft)
{
    fitToContent();
    move(globalTopLeft);
    show();
    raise();
}

void Flyout::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = QRectF(rect()).adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
    drawPopupShadow(&painter, panel, 8, shadowMargin);
    painter.setPen(QPen(FluentColors::color(FluentColor::SurfaceStrokeColorFlyout), 1));
    painter.setBrush(FluentColors::color(FluentColor::AcrylicInAppFillColorDefault));
    painter.drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

void Flyout::closeEvent(QCloseEvent *event)
{
    Q_EMIT closed();
    QWidget::closeEvent(event);
}
