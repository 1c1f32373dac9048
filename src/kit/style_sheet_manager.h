#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

// Keeps every kit widget's look in step with the theme and accent colour.
// A widget registers a style-sheet template in which "@TokenName" stands for a
// colour token (rgba) and "@FontFamilies" for the kit's font list; the manager
// renders it now and again after every theme or accent change. Widgets that
// paint themselves connect to styleChanged() and repaint.
class StyleSheetManager : public QObject
{
    Q_OBJECT

public:
    static StyleSheetManager &instance();

    void registerWidget(QWidget *widget, const QString &styleTemplate);
    void unregisterWidget(QWidget *widget);
    QString styleTemplate(QWidget *widget) const { return m_templates.value(widget).styleTemplate; }

    // The template with every placeholder replaced for the current theme.
    static QString render(const QString &styleTemplate);

    // The kit's palette and body font for the whole application, kept in step
    // with the theme from then on. Safe to call more than once.
    void applyApplicationLook();

    // Connects widget->update() to styleChanged().
    static void repaintOnStyleChange(QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    // After the registered widgets were restyled for a new theme or accent colour.
    void styleChanged();

private:
    StyleSheetManager();
    void onThemeChanged();
    void updateApplicationPalette();
    void applyTo(QWidget *widget);

    struct Entry
    {
        QString styleTemplate;
        QString extra;    // what other code set on the widget itself
        QString rendered; // what the manager set last
    };
    QHash<QWidget *, Entry> m_templates;
    bool m_applicationLook = false;
};

// Shorthand: StyleSheetManager::instance().registerWidget(widget, styleTemplate).
void setThemedStyleSheet(QWidget *widget, const QString &styleTemplate);
