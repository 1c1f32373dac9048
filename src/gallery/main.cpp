/*
 * Runs the gallery in one of two modes. Without --shots it shows the window and enters the event
 * loop; with it, writeShots walks the same pages in both themes and saves pictures, running events
 * through settle in place of app.exec. The theme and application look are set before the window
 * and its pages are built. A screenshot run exits with 0 when all pictures were written, 1 when
 * the folder or a picture failed and 2 when the folder argument is absent.
 */
#include "gallery/button_gallery_page.h"
#include "gallery/card_gallery_page.h"
#include "gallery/dialog_gallery_page.h"
#include "gallery/gallery_window.h"
#include "gallery/info_bar_gallery_page.h"
#include "gallery/input_gallery_page.h"
#include "gallery/menu_gallery_page.h"
#include "gallery/text_gallery_page.h"
#include "gallery/window_gallery_page.h"
#include "kit/style_sheet_manager.h"
#include "kit/theme.h"
#include "kit/widgets/info_bar.h"
#include "kit/widgets/message_box.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Runs a local event loop for ms milliseconds so that pending layout, paint and animation events
// are handled before a grab. A plain sleep would leave them waiting in the queue.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// grab renders the widget itself instead of reading the screen, so windows lying over it do not
// show up in the picture.
bool save(QWidget *widget, const QDir &dir, const QString &name)
{
    const QString path = dir.filePath(name + u".png"_s);
    const bool ok = widget->grab().save(path);
    std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

// One PNG per page and theme, the window made tall enough for the whole page,
// plus the overlays that only show on request (message box, stacked info bars).
int writeShots(GalleryWindow &window, const QString &folder)
{
    QDir dir(folder);
    if (!dir.mkpath(u"."_s)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
        return 1;
    }
    bool ok = true;
    window.show();
    for (const Theme theme : {Theme::Light, Theme::Dark}) {
        setTheme(theme);
        const QString mode = theme == Theme::Dark ? u"dark"_s : u"light"_s;
        for (GalleryPage *page : window.pages()) {
            window.switchTo(page);
            // Held between 600 and 4000: a column of 300 gives 350 and is raised to 600, 1200
            // gives 1250, and 5000 is cut to 4000.
            window.resize(1100, qBound(600, page->contentHeight() + 50, 4000));
            settle(120);
            // save stands to the left of && so that it still runs after an earlier failure; one
            // bad picture does not stop the rest.
            ok = save(&window, dir, page->objectName() + u"-"_s + mode) && ok;
        }

        // Back to the normal size, or the overlay shots would inherit the height of the last page.
        window.resize(1100, 760);
        window.switchTo(window.pages().constFirst());
        settle(50);
        MessageBox *box = DialogGalleryPage::makeDeleteBox(&window);
        box->show();
        settle(200);
        ok = save(&window, dir, u"messageBox-"_s + mode) && ok;
        box->close();
        // Carried out once the next settle runs the event loop, so the box is gone before the info
        // bars are pictured.
        box->deleteLater();

        QWidget *host = window.contentLayer();
        QList<InfoBar *> bars;
        // No time limit on these bars, so none fades before the shot. Three share the top right
        // corner and two the bottom right.
        bars << InfoBar::success(u"已配置"_s, u"重启软件后生效"_s, Qt::Horizontal, true, -1, InfoBarPosition::TopRight,
                                 host);
        bars << InfoBar::info(u"请稍候"_s, u"正在检查更新..."_s, Qt::Horizontal, true, -1, InfoBarPosition::TopRight,
                              host);
        bars << InfoBar::error(u"检查更新失败"_s, u"Connection timed out"_s, Qt::Vertical, true, -1,
                               InfoBarPosition::TopRight, host);
        bars << InfoBar::warning(u"警告"_s, u"鬼知道你用的是什么平台？"_s, Qt::Horizontal, true, -1,
                                 InfoBarPosition::BottomRight, host);
        bars << InfoBar::error(u"错误"_s, u"该任务已存在"_s, Qt::Horizontal, true, -1, InfoBarPosition::BottomRight,
                               host);
        settle(400);
        ok = save(&window, dir, u"infoBarStack-"_s + mode) && ok;
        for (InfoBar *bar : std::as_const(bars))
            bar->close();
        settle(50);
    }
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"orbalin-gallery"_s);
    const QStringList args = QApplication::arguments();
    const qsizetype shotsAt = args.indexOf(u"--shots"_s);

    setTheme(Theme::Light);
    StyleSheetManager::instance().applyApplicationLook();

    GalleryWindow window;
    // The first page added is also the backdrop of the overlay shots.
    window.addPage(new ButtonGalleryPage, FluentIcon::Apps, u"按钮"_s);
    window.addPage(new InputGalleryPage, FluentIcon::Edit, u"输入控件"_s);
    window.addPage(new TextGalleryPage, FluentIcon::Font, u"文本与数据"_s);
    window.addPage(new CardGalleryPage, FluentIcon::Library, u"卡片"_s);
    window.addPage(new WindowGalleryPage, FluentIcon::Window, u"窗口"_s);
    window.addPage(new InfoBarGalleryPage, FluentIcon::Info, u"信息栏"_s);
    window.addPage(new DialogGalleryPage, FluentIcon::Document, u"对话框"_s);
    window.addPage(new MenuGalleryPage, FluentIcon::More, u"菜单"_s);

    if (shotsAt >= 0) {
        // With only the flag given, shotsAt is 1 and size is 2, so 1 + 1 >= 2 leads to the usage
        // line.
        if (shotsAt + 1 >= args.size()) {
            std::fprintf(stderr, "usage: orbalin-gallery --shots DIR\n");
            return 2;
        }
        return writeShots(window, args.at(shotsAt + 1));
    }
    window.show();
    return app.exec();
}
