#pragma once

#include "kit/fluent_color.h"

#include <QColor>
#include <QIcon>
#include <QString>

class QPainter;
class QRectF;

// The kit's named icons, from the Fluent System Icons (20 px regular outlines).
// Each name's SVG is copied into the kit's resources at build time
// (list in src/kit/CMakeLists.txt, KIT_ICONS).
enum class FluentIcon {
    Download,
    Add,
    Setting,
    Play,
    Pause,
    Delete,
    Folder,
    Info,
    HighSpeed,
    Speed = HighSpeed,
    Stopwatch,
    Library,
    Update,
    Cloud,
    Globe,
    Connect,
    Dictionary,
    Help,
    Brush,
    Zoom,
    VPN,
    Projector,
    Feedback,
    Heart,
    Close,
    ChevronDown,
    ChevronUp,
    ChevronRight,
    ChevronLeft,
    Checkmark,
    Minimize,
    Maximize,
    Restore,
    Dismiss,
    Back,
    Menu,
    Search,
    Sync,
    Link,
    Open,
    Copy,
    Home,
    Warning,
    ErrorCircle,
    CheckmarkCircle,
    Edit,
    Save,
    More,
    Moon,
    Sun,
    Document,
    Apps,
    Palette,
    Font,
    Upload,
    Star,
    Flash,
    Window,
    BookOpen,
    Gauge,
    Queue,
};

// The icon's resource path (":/kit/icons/download.svg").
QString fluentIconPath(FluentIcon icon);
// Its name in the resources ("download").
QString fluentIconName(FluentIcon icon);

// A QIcon drawn in the current theme's colour when it is painted, so it follows
// theme changes on the next repaint and is rendered sharp for each device pixel ratio.
// With a token, it is drawn in that token's colour; disabled icons use TextFillColorDisabled.
QIcon fluentIcon(FluentIcon icon);
QIcon fluentIcon(FluentIcon icon, FluentColor token);
// A fixed colour that does not follow the theme.
QIcon fluentIcon(FluentIcon icon, const QColor &fixedColor);

// Paints the icon into rect in the given colour (default: TextFillColorPrimary of the theme).
void drawFluentIcon(QPainter *painter, FluentIcon icon, const QRectF &rect, const QColor &color = {});

// The SVG text of the icon with its fill set to color.
QByteArray fluentIconSvg(FluentIcon icon, const QColor &color);
