#include "kit/fluent_font.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>

using namespace Qt::StringLiterals;

namespace {

struct Ramp
{
    int size;
    int line;
    QFont::Weight weight;
};

Ramp ramp(FluentFont::Style style)
{
    switch (style) {
    case FluentFont::Style::Caption:
        return {12, 16, QFont::Normal};
    case FluentFont::Style::Body:
        return {14, 20, QFont::Normal};
    case FluentFont::Style::BodyStrong:
        return {14, 20, QFont::DemiBold};
    case FluentFont::Style::BodyLarge:
        return {18, 24, QFont::Normal};
    case FluentFont::Style::Subtitle:
        return {20, 28, QFont::DemiBold};
    case FluentFont::Style::Title:
        return {28, 36, QFont::DemiBold};
    case FluentFont::Style::TitleLarge:
        return {40, 52, QFont::DemiBold};
    case FluentFont::Style::Display:
        return {68, 92, QFont::DemiBold};
    }
    return {14, 20, QFont::Normal};
}

// The first of the families that is installed has a semibold or bolder face.
// Without one (WenQuanYi Micro Hei has only a regular face), semibold asks for
// bold so the font engine emboldens the glyphs instead of drawing them regular.
QFont::Weight availableWeight(const QStringList &families, QFont::Weight weight)
{
    if (weight < QFont::DemiBold || !qGuiApp)
        return weight;
    // Asking the font database goes through fontconfig every time: too slow for
    // the thousand labels of a long task list.
    static QHash<QString, bool> hasHeavyFace; // by family list
    const QString key = families.join(u'\n');
    auto it = hasHeavyFace.find(key);
    if (it == hasHeavyFace.end()) {
        bool heavy = true;
        for (const QString &family : families) {
            if (!QFontDatabase::hasFamily(family))
                continue;
            heavy = false;
            for (const QString &style : QFontDatabase::styles(family))
                heavy = heavy || QFontDatabase::weight(family, style) >= QFont::DemiBold;
            break;
        }
        it = hasHeavyFace.insert(key, heavy);
    }
    return *it ? weight : QFont::Bold;
}

} // namespace

QStringList FluentFont::families(Style style)
{
#if defined(Q_OS_WIN)
    // Segoe UI Variable has optical instances: small for captions, display for titles.
    QString variable = u"Segoe UI Variable Text"_s;
    if (style == Style::Caption)
        variable = u"Segoe UI Variable Small"_s;
    else if (ramp(style).size >= 20)
        variable = u"Segoe UI Variable Display"_s;
    return {variable, u"Segoe UI"_s, u"Microsoft YaHei UI"_s, u"Microsoft YaHei"_s};
#elif defined(Q_OS_MACOS)
    Q_UNUSED(style);
    return {u".AppleSystemUIFont"_s, u"PingFang SC"_s, u"Helvetica Neue"_s};
#else
    Q_UNUSED(style);
    return {u"Noto Sans"_s, u"Noto Sans CJK SC"_s, u"WenQuanYi Micro Hei"_s, u"Droid Sans Fallback"_s,
            u"DejaVu Sans"_s};
#endif
}

QString FluentFont::cssFamilies(Style style)
{
    QStringList quoted;
    for (const QString &family : families(style))
        quoted << u"'"_s + family + u"'"_s;
    return quoted.join(u", "_s);
}

QFont FluentFont::font(Style style)
{
    const Ramp r = ramp(style);
    QFont f = font(r.size, r.weight);
    f.setFamilies(families(style));
    f.setWeight(availableWeight(f.families(), r.weight));
    return f;
}

QFont FluentFont::font(int pixelSize, QFont::Weight weight)
{
    QFont f;
    f.setFamilies(families(pixelSize >= 20 ? Style::Subtitle : Style::Body));
    f.setPixelSize(pixelSize);
    f.setWeight(availableWeight(f.families(), weight));
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

int FluentFont::pixelSize(Style style)
{
    return ramp(style).size;
}

QFont::Weight FluentFont::weight(Style style)
{
    return ramp(style).weight;
}

int FluentFont::lineHeight(Style style)
{
    return ramp(style).line;
}
