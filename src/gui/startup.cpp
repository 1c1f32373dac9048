/*
 * Looks up flags in the raw arguments and turns the zoom setting into environment variables, which
 * Qt reads as the application object is created, so applyZoom must run before that.
 */
#include "gui/startup.h"

#include <cstring>

using namespace Qt::StringLiterals;

namespace startup {

bool hasFlag(int argc, char **argv, const char *flag)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], flag) == 0)
            return true;
    }
    return false;
}

QString zoomText(const QVariant &dpiScale)
{
    // The type decides, not the text: even a string "1.25" sets no zoom.
    if (dpiScale.typeId() == QMetaType::QString)
        return {};
    return QString::number(dpiScale.toDouble(), 'g', 6);
}

void applyZoom(const QVariant &dpiScale)
{
    const QString text = zoomText(dpiScale);
    if (text.isEmpty())
        return;
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qputenv("QT_SCALE_FACTOR", text.toLatin1());
}

} // namespace startup
