#pragma once

#include "app/common/plugin_base.h"

#include <QStringList>
#include <QVariant>
#include <QWidget>

// Test plugins note each load() on the main window they were given, so the test
// sees the order and the number of calls.
inline void recordLoad(QWidget *mainWindow, const QString &name)
{
    mainWindow->setProperty("loadCalls", mainWindow->property("loadCalls").toStringList() << name);
}
