/*
 * Sets the window's title, icon and size before showing it, and reads the task records only after
 * that.
 */
#include "app/view/main_window.h"

#include "app/common/config.h"
#include "app/common/task_record_file.h"

#include <QIcon>

using namespace Qt::StringLiterals;

MainWindow::MainWindow(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(u"Orbalin"_s);
    setWindowIcon(QIcon(u":/image/logo.png"_s));
    resize(960, 780);
    show();
    TaskRecordFile(cfg.appPath + u"/Orbalin 记录文件"_s).readAll();
}
