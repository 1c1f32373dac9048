#include "kit/style/dialog_style.h"

#include "kit/style_sheet_manager.h"

#include <QWidget>

using namespace Qt::StringLiterals;

void setDialogStyle(QWidget *panel)
{
    if (panel->objectName().isEmpty())
        panel->setObjectName(u"dialogPanel"_s);
    // The selector names the panel alone so that children keep their own frames.
    setThemedStyleSheet(panel, u"#"_s + panel->objectName()
                                   + u" { background: @SolidBackgroundFillColorBase;"
                                     " border: 1px solid @SurfaceStrokeColorDefault; border-radius: 8px; }"_s);
}
