/*
 * Keeps the pages in the order they were added, beside the base window's own navigation, so that
 * callers can walk them through pages(). The theme entry opens no page; its click flips light and
 * dark.
 */
#include "gallery/gallery_window.h"

#include "gallery/gallery_page.h"
#include "kit/theme.h"

using namespace Qt::StringLiterals;

GalleryWindow::GalleryWindow(QWidget *parent) : NavigationWindow(parent)
{
    setWindowTitle(u"Orbalin 控件库"_s);
    setWindowIcon(fluentIcon(FluentIcon::Apps, FluentColor::AccentFillColorDefault));
    addNavigationItem(
        u"themeSwitch"_s, FluentIcon::Brush, u"切换主题"_s, [this] { onThemeItemClicked(); },
        NavigationPosition::Bottom);
    resize(1100, 760);
}

void GalleryWindow::addPage(GalleryPage *page, FluentIcon icon, const QString &text)
{
    m_pages << page;
    addSubInterface(page, icon, text);
}

void GalleryWindow::onThemeItemClicked()
{
    setTheme(isDarkTheme() ? Theme::Light : Theme::Dark);
}
