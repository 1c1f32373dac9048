/*
 * Turns an icon of the enum into coloured SVG text, a painted picture or a QIcon. The enum value
 * selects a name, the name gives the resource path, and rawSvg() reads that file once and keeps it
 * uncoloured. fluentIconSvg() colours a copy, which drawFluentIcon() renders, while the
 * fluentIcon() overloads only wrap the icon and its colour choice in an engine.
 */
#include "kit/fluent_icon.h"

#include "kit/fluent_colors.h"
#include "kit/fluent_icon_engine.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <iterator>

using namespace Qt::StringLiterals;

namespace {

// Resource names, in the order of the enum (Speed is an alias of HighSpeed).
constexpr const char *iconNames[] = {
    "download",     "add",        "setting",       "play",
    "pause",        "delete",     "folder",        "info",
    "high_speed",   "stopwatch",  "library",       "update",
    "cloud",        "globe",      "connect",       "dictionary",
    "help",         "brush",      "zoom",          "vpn",
    "projector",    "feedback",   "heart",         "close",
    "chevron_down", "chevron_up", "chevron_right", "chevron_left",
    "checkmark",    "minimize",   "maximize",      "restore",
    "dismiss",      "back",       "menu",          "search",
    "sync",         "link",       "open",          "copy",
    "home",         "warning",    "error_circle",  "checkmark_circle",
    "edit",         "save",       "more",          "moon",
    "sun",          "document",   "apps",          "palette",
    "font",         "upload",     "star",          "flash",
    "window",       "book_open",  "gauge",         "queue",
};
// Checks the count only; a new icon needs its name at the same position as in the enum, and Queue
// must stay last.
static_assert(std::size(iconNames) == std::size_t(FluentIcon::Queue) + 1, "one name per icon");

// The reference points into the cache, and a later insertion may move it, so callers copy the
// bytes at once.
const QByteArray &rawSvg(FluentIcon icon)
{
    static QHash<int, QByteArray> cache;
    auto it = cache.find(int(icon));
    if (it == cache.end()) {
        QFile file(fluentIconPath(icon));
        // A file that cannot be opened is cached as empty data and not tried again.
        it = cache.insert(int(icon), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return *it;
}

} // namespace

QString fluentIconName(FluentIcon icon)
{
    return QString::fromLatin1(iconNames[int(icon)]);
}

QString fluentIconPath(FluentIcon icon)
{
    return u":/kit/icons/"_s + fluentIconName(icon) + u".svg"_s;
}

QByteArray fluentIconSvg(FluentIcon icon, const QColor &color)
{
    QByteArray svg = rawSvg(icon);
    // The outlines carry no fill of their own, so a fill on the root colours every path.
    const QByteArray fill = "<svg fill=\"" + color.name(QColor::HexRgb).toLatin1() + "\" fill-opacity=\""
                            + QByteArray::number(color.alphaF(), 'f', 3) + "\" ";
    // HexRgb leaves out alpha, so opacity travels in its own attribute: alpha 128 becomes "0.502".
    // The search text ends in a space, so the root tag must have attributes.
    svg.replace("<svg ", fill);
    return svg;
}

void drawFluentIcon(QPainter *painter, FluentIcon icon, const QRectF &rect, const QColor &color)
{
    // An invalid colour means the primary text colour of the current theme.
    const QColor c = color.isValid() ? color : FluentColors::color(FluentColor::TextFillColorPrimary);
    QSvgRenderer renderer(fluentIconSvg(icon, c));
    // Saving and restoring keeps the render hints from leaking into the caller's later drawing.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    renderer.render(painter, rect);
    painter->restore();
}

QIcon fluentIcon(FluentIcon icon)
{
    // QIcon takes ownership of the engine, so nothing here deletes it.
    return QIcon(new FluentIconEngine(icon, FluentColor::TextFillColorPrimary));
}

QIcon fluentIcon(FluentIcon icon, FluentColor token)
{
    // The token itself is handed over, not a colour looked up at this moment.
    return QIcon(new FluentIconEngine(icon, token));
}

QIcon fluentIcon(FluentIcon icon, const QColor &fixedColor)
{
    return QIcon(new FluentIconEngine(icon, fixedColor));
}
