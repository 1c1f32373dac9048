/*
 * Holds one entry per registered widget: its template, any sheet other code set on it, and the
 * text last applied. Registration, a theme or accent change and a foreign setStyleSheet() all lead
 * to applyTo(), which renders the template and appends the foreign rules. An event filter notices
 * foreign sheets by comparing the widget's sheet with the last applied text. Application-wide
 * palette updates start only once applyApplicationLook() has run.
 */
#include "kit/style_sheet_manager.h"

#include "kit/fluent_colors.h"
#include "kit/fluent_font.h"
#include "kit/theme_manager.h"
#include "kit/widgets/text_edit_menu.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QRegularExpression>
#include <QWidget>

using namespace Qt::StringLiterals;

StyleSheetManager &StyleSheetManager::instance()
{
    static StyleSheetManager manager;
    return manager;
}

StyleSheetManager::StyleSheetManager()
{
    ThemeManager &theme = ThemeManager::instance();
    connect(&theme, &ThemeManager::themeChanged, this, &StyleSheetManager::onThemeChanged);
    connect(&theme, &ThemeManager::themeColorChanged, this, &StyleSheetManager::onThemeChanged);
}

void StyleSheetManager::registerWidget(QWidget *widget, const QString &styleTemplate)
{
    if (!widget)
        return;
    // A repeated registration only swaps the template; the filter, the destroyed connection and
    // the kept foreign sheet stay as they are.
    auto it = m_templates.find(widget);
    if (it == m_templates.end()) {
        connect(widget, &QObject::destroyed, this, [this, widget] { m_templates.remove(widget); });
        widget->installEventFilter(this);
        // A sheet set before registration belongs to the widget's owner; keep it.
        it = m_templates.insert(widget, {styleTemplate, widget->styleSheet(), {}});
    }
    it->styleTemplate = styleTemplate;
    applyTo(widget);
}

// The widget keeps the sheet it was last given, but no longer follows the theme.
void StyleSheetManager::unregisterWidget(QWidget *widget)
{
    if (m_templates.remove(widget))
        widget->removeEventFilter(this);
}

// Call it for registered widgets only, since operator[] would add an empty entry for an unknown
// one.
void StyleSheetManager::applyTo(QWidget *widget)
{
    Entry &entry = m_templates[widget];
    // On the first call rendered is null, so the owner's sheet stored at registration isn't
    // overwritten here.
    if (!entry.rendered.isNull() && widget->styleSheet() != entry.rendered)
        entry.extra = widget->styleSheet(); // set by someone else since

    // Store the full text before setStyleSheet(): the StyleChange it can trigger comes back
    // through eventFilter(), which must find both texts equal or it would apply again without end.
    entry.rendered = render(entry.styleTemplate);
    if (!entry.extra.isEmpty())
        entry.rendered += u"\n"_s + entry.extra;
    widget->setStyleSheet(entry.rendered);
}

bool StyleSheetManager::eventFilter(QObject *watched, QEvent *event)
{
    // An unpolished widget takes a new sheet silently; it is noticed when it is polished.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::Polish) {
        auto *widget = static_cast<QWidget *>(watched);
        auto it = m_templates.find(widget);
        if (it != m_templates.end() && widget->styleSheet() != it->rendered) {
            // Someone called setStyleSheet: keep theirs after the kit's own rules.
            applyTo(widget);
        }
    }
    // The event is only observed here, so it still reaches the widget.
    return QObject::eventFilter(watched, event);
}

QString StyleSheetManager::render(const QString &styleTemplate)
{
    // The match takes the longest run of letters and digits, so a token must be followed by some
    // other character.
    static const QRegularExpression placeholder(u"@([A-Za-z][A-Za-z0-9]*)"_s);
    QString out;
    out.reserve(styleTemplate.size() + 256);
    qsizetype last = 0;
    auto it = placeholder.globalMatch(styleTemplate);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(styleTemplate).mid(last, m.capturedStart() - last);
        const QStringView name = m.capturedView(1);
        if (name == u"FontFamilies") {
            out += FluentFont::cssFamilies();
        } else {
            const FluentColor token = FluentColors::fromName(name);
            // A name that is no colour token stays in the output as written. In "color: @Foo;"
            // with Foo unknown, "color: " is copied, then "@Foo", and the ";" follows as the tail.
            out += token == FluentColor::Count ? m.captured(0) : FluentColors::css(token);
        }
        last = m.capturedEnd();
    }
    out += QStringView(styleTemplate).mid(last);
    return out;
}

void StyleSheetManager::applyApplicationLook()
{
    if (!qApp)
        return;
    m_applicationLook = true;
    QApplication::setFont(FluentFont::font(FluentFont::Style::Body));
    updateApplicationPalette();
    // Qt's own text box menu would speak English.
    TextEditMenu::installOnApplication();
}

void StyleSheetManager::repaintOnStyleChange(QWidget *widget)
{
    // Using the widget as receiver ends the connection when it is destroyed.
    connect(&instance(), &StyleSheetManager::styleChanged, widget, qOverload<>(&QWidget::update));
}

void StyleSheetManager::onThemeChanged()
{
    if (m_applicationLook)
        updateApplicationPalette();
    // Loop over a copy of the keys, so a change to the hash during a restyle can't invalidate the
    // iteration.
    const QList<QWidget *> widgets = m_templates.keys();
    for (QWidget *widget : widgets)
        applyTo(widget);
    Q_EMIT styleChanged();
}

void StyleSheetManager::updateApplicationPalette()
{
    using C = FluentColor;
    auto c = [](C token) { return FluentColors::color(token); };
    QPalette p = QApplication::palette();
    p.setColor(QPalette::Window, c(C::SolidBackgroundFillColorBase));
    p.setColor(QPalette::WindowText, c(C::TextFillColorPrimary));
    p.setColor(QPalette::Base, c(C::SolidBackgroundFillColorTertiary));
    p.setColor(QPalette::AlternateBase, c(C::SolidBackgroundFillColorSecondary));
    p.setColor(QPalette::Text, c(C::TextFillColorPrimary));
    p.setColor(QPalette::PlaceholderText, c(C::TextFillColorSecondary));
    p.setColor(QPalette::Button, c(C::SolidBackgroundFillColorTertiary));
    p.setColor(QPalette::ButtonText, c(C::TextFillColorPrimary));
    p.setColor(QPalette::Highlight, c(C::AccentFillColorSelectedTextBackground));
    p.setColor(QPalette::HighlightedText, QColor(Qt::white));
    p.setColor(QPalette::Link, c(C::AccentTextFillColorPrimary));
    p.setColor(QPalette::ToolTipBase, c(C::AcrylicInAppFillColorDefault));
    p.setColor(QPalette::ToolTipText, c(C::TextFillColorPrimary));
    // These must follow the calls above: setColor() without a group writes all groups, Disabled
    // included, and would overwrite them.
    p.setColor(QPalette::Disabled, QPalette::WindowText, c(C::TextFillColorDisabled));
    p.setColor(QPalette::Disabled, QPalette::Text, c(C::TextFillColorDisabled));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, c(C::TextFillColorDisabled));
    QApplication::setPalette(p);
}

void setThemedStyleSheet(QWidget *widget, const QString &styleTemplate)
{
    StyleSheetManager::instance().registerWidget(widget, styleTemplate);
}
