/*
 * Draws a menu's panel, shadow and blurred backdrop itself and leaves the items to QMenu and a
 * rendered style sheet. Each show first corrects the position, then captures the screen behind the
 * panel, and painting uses that stored image until the next show. Without a capture the panel is
 * filled with the plain tint. The window is larger than the visible panel by shadowMargin on every
 * side, so layout, positioning, capture and painting all have to allow for the same margin.
 */
#include "kit/widgets/acrylic_menu.h"

#include "kit/fluent_colors.h"
#include "kit/fluent_font.h"
#include "kit/style_sheet_manager.h"
#include "kit/theme.h"
#include "kit/widgets/popup_shadow.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

using namespace Qt::StringLiterals;

namespace {

// A cheap wide blur: shrink, then scale back up smoothly twice.
QImage blurred(const QImage &image)
{
    if (image.isNull())
        return image;
    // A 240x120 image goes to 20x10, then 40x20, then back to 240x120. The qMax keeps sides under
    // 12 px from shrinking to 0, which would give a null image.
    const QSize size = image.size();
    QImage small = image.scaled(qMax(1, size.width() / 12), qMax(1, size.height() / 12), Qt::IgnoreAspectRatio,
                                Qt::SmoothTransformation);
    small = small.scaled(qMax(1, size.width() / 6), qMax(1, size.height() / 6), Qt::IgnoreAspectRatio,
                         Qt::SmoothTransformation);
    return small.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

AcrylicMenu::AcrylicMenu(QWidget *parent) : QMenu(parent)
{
    init();
}

AcrylicMenu::AcrylicMenu(const QString &title, QWidget *parent) : QMenu(title, parent)
{
    init();
}

void AcrylicMenu::init()
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    // Without translucency the margin around the panel would show as an opaque frame instead of
    // the shadow.
    setAttribute(Qt::WA_TranslucentBackground);
    setFont(FluentFont::font(FluentFont::Style::Body));
    restyle();
    connect(&StyleSheetManager::instance(), &StyleSheetManager::styleChanged, this, &AcrylicMenu::restyle);
}

void AcrylicMenu::restyle()
{
    // The panel is painted in paintEvent; the style sheet only lays out and highlights items.
    const int m = shadowMargin;
    // The %1 margin equals shadowMargin, which places the items inside the painted panel.
    setStyleSheet(StyleSheetManager::render(
        u"QMenu { background: transparent; border: none; margin: %1px; padding: 3px 0px; font-family: @FontFamilies; font-size: 14px; }"
        "QMenu::item { color: @TextFillColorPrimary; background: transparent; border-radius: 4px;"
        " margin: 2px 4px; padding: 7px 32px 8px 11px; min-width: 96px; }"
        "QMenu::item:selected { background: @SubtleFillColorSecondary; }"
        "QMenu::item:pressed { background: @SubtleFillColorTertiary; }"
        "QMenu::item:disabled { color: @TextFillColorDisabled; }"
        "QMenu::icon { padding-left: 14px; }"
        "QMenu::separator { height: 1px; background: @DividerStrokeColorDefault; margin: 3px 0px; }"
        "QMenu::right-arrow { width: 12px; height: 12px; margin-right: 10px; }"_s.arg(m)));
    update();
}

QMargins AcrylicMenu::panelMargins() const
{
    return {shadowMargin, shadowMargin, shadowMargin, shadowMargin};
}

// For an area 0 to 1919 wide, a 200 px menu at x 1900 moves to 1919 + 1 - 200 = 1720. The outer
// qMax wins when the menu is larger than the area, so its left and top edges stay visible.
QPoint AcrylicMenu::keepInside(const QPoint &pos, const QSize &size, const QRect &area)
{
    const int x = qMax(area.left(), qMin(pos.x(), area.right() + 1 - size.width()));
    const int y = qMax(area.top(), qMin(pos.y(), area.bottom() + 1 - size.height()));
    return {x, y};
}

void AcrylicMenu::adjustPosition()
{
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Growing the area by the margins lets the shadow leave the screen while the panel may touch
    // the edge: with the area's left at 0, the window may start at -12.
    const QRect area = screen->availableGeometry().marginsAdded(panelMargins());
    move(keepInside(pos(), size(), area));
}

void AcrylicMenu::showEvent(QShowEvent *event)
{
    // The order matters: the capture reads geometry(), so the menu must be in its final place
    // first. Qt sends this event just before the window appears, so the menu isn't in its own
    // backdrop.
    QMenu::showEvent(event);
    adjustPosition();
    grabBackdrop();
}

void AcrylicMenu::grabBackdrop()
{
    // Drop the previous capture first, so that every early return below leads to the plain tint
    // and not to an outdated picture.
    m_backdrop = QImage();
    if (!m_blurEnabled)
        return;
    QScreen *menuScreen = screen();
    if (!menuScreen || QGuiApplication::platformName() == u"offscreen"_s
        || QGuiApplication::platformName().startsWith(u"wayland"_s))
        return;
    const QRect area = geometry().marginsRemoved(panelMargins());
    // Turns desktop coordinates into screen ones: on a screen starting at x 1920, a panel at 2000
    // is grabbed from 80.
    const QRect local = area.translated(-menuScreen->geometry().topLeft());
    const QPixmap shot = menuScreen->grabWindow(0, local.x(), local.y(), local.width(), local.height());
    if (!shot.isNull())
        m_backdrop = blurred(shot.toImage());
}

void AcrylicMenu::paintEvent(QPaintEvent *event)
{
    {
        // The inner scope ends this painter before QMenu::paintEvent() paints the items on the
        // same widget; two painters can't be active on it at once.
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        const QRectF panel = QRectF(rect()).marginsRemoved(QMarginsF(panelMargins()));
        drawPopupShadow(&painter, panel, 8, shadowMargin);
        QPainterPath path;
        // The half-pixel inset centres the 1 px outline on whole pixels, keeping the straight
        // edges sharp.
        path.addRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        QColor tint = FluentColors::color(FluentColor::AcrylicInAppFillColorDefault);
        if (!m_backdrop.isNull()) {
            painter.save();
            painter.setClipPath(path);
            painter.drawImage(panel, m_backdrop);
            painter.restore();
            // Luminosity and tint over the blurred backdrop (0.85 light, 0.96 dark).
            tint.setAlphaF(isDarkTheme() ? 0.96 : 0.85);
        }
        painter.fillPath(path, tint);
        painter.setPen(QPen(FluentColors::color(FluentColor::SurfaceStrokeColorFlyout), 1));
        painter.drawPath(path);
    }
    QMenu::paintEvent(event);
}
