#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

// Pieces of the start-up sequence that run before the application object exists.
namespace startup {

// Whether a flag stands as an argument of its own, exactly so.
bool hasFlag(int argc, char **argv, const char *flag);

// Sets QT_ENABLE_HIGHDPI_SCALING and QT_SCALE_FACTOR for any zoom but "Auto".
void applyZoom(const QVariant &dpiScale);

// The zoom's decimal text ("1", "1.25" … "2"); empty for "Auto".
QString zoomText(const QVariant &dpiScale);

} // namespace startup
