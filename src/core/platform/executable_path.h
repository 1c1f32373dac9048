#pragma once

#include <QString>

// The folder of the running executable, before any application object exists.
QString executableFolder();
