/*
 * Shows window-level widgets inside a page: a small navigation window and a splash screen sit in
 * cards as samples, and a button lays a further splash over the window the page is in. The samples
 * live as long as the page, while each click builds a new splash that a timer later fades out.
 */
#include "gallery/window_gallery_page.h"

#include "kit/fluent_font.h"
#include "kit/style_sheet_manager.h"
#include "kit/widgets/push_button.h"
#include "kit/window/navigation_window.h"
#include "kit/window/splash_screen.h"
#include "kit/window/title_bar.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Each page needs its own name, as navigation uses the object name as the route key.
QWidget *demoPage(const QString &name, const QString &text)
{
    auto *page = new QWidget;
    page->setObjectName(name);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 20, 24, 20);
    auto *label = new QLabel(text, page);
    label->setFont(FluentFont::font(FluentFont::Style::Subtitle));
    setThemedStyleSheet(label, u"QLabel { color: @TextFillColorPrimary; background: transparent; }"_s);
    layout->addWidget(label, 0, Qt::AlignTop);
    layout->addStretch(1);
    return page;
}

} // namespace

WindowGalleryPage::WindowGalleryPage(QWidget *parent) : GalleryPage(u"窗口"_s, u"windowPage"_s, parent)
{
    // Starts without a parent; addExample's setParent drops the window type and turns it into an
    // ordinary child of the card.
    auto *demo = new NavigationWindow;
    demo->setWindowTitle(u"示例窗口"_s);
    demo->setWindowIcon(fluentIcon(FluentIcon::Download, FluentColor::AccentFillColorDefault));
    demo->navigationBar()->setExpandedWidth(200);
    demo->addSubInterface(demoPage(u"taskPage"_s, u"任务列表"_s), FluentIcon::Download, u"任务列表"_s);
    demo->addNavigationItem(u"addTaskButton"_s, FluentIcon::Add, u"新建任务"_s, [] {});
    demo->addSubInterface(demoPage(u"settingPage"_s, u"设置"_s), FluentIcon::Setting, u"设置"_s,
                          NavigationPosition::Bottom);
    demo->setFixedHeight(340);
    addExample(u"导航窗口：标题栏、侧边导航（顶部与底部两组）、页面堆栈"_s, demo);

    auto *splashHost = new QWidget;
    // The host has no layout and thus no size hint, so without a fixed height its card would
    // collapse.
    splashHost->setFixedHeight(220);
    auto *splash = new SplashScreen(fluentIcon(FluentIcon::Download, FluentColor::AccentFillColorDefault), splashHost);
    splash->setIconSize(QSize(106, 106));
    splash->titleBar()->hide();
    addExample(u"启动画面：图标居中覆盖窗口，finish() 后淡出"_s, splashHost);

    auto *button = new PushButton(FluentIcon::Play, u"在本窗口显示启动画面"_s);
    auto *row = new QWidget;
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->addWidget(button);
    rowLayout->addStretch(1);
    addExample(u"淡出 200 毫秒"_s, row);
    connect(button, &QAbstractButton::clicked, this, [this] {
        auto *cover = new SplashScreen(window()->windowIcon(), window());
        cover->setIconSize(QSize(106, 106));
        // A child added to a window already on screen stays hidden until shown; raise then puts it
        // above its siblings.
        cover->show();
        cover->raise();
        // cover is also the timer's context: if it is destroyed within the 1200 ms, the call is
        // dropped instead of using a dead pointer.
        QTimer::singleShot(1200, cover, [cover] { cover->fadeOut(200); });
    });
}
