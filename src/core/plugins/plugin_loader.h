#pragma once

#include "core/plugins/plugin_base.h"

#include <QList>
#include <QString>

class QWidget;

// The file-name ending of a plugin module on this system.
QString pluginModuleSuffix();

// Loads every plugin module in directory, in the order the file system lists
// them, and each plugin class of a module in ascending order of its name: the
// class is constructed with mainWindow and its load() called once. Failures are
// logged, never thrown. Runs on the GUI thread.
void loadPlugins(QWidget *mainWindow, const QString &directory);

// Every plugin whose construction and load() succeeded, in loading order. The
// objects and their modules stay for the life of the process.
extern QList<PluginBase *> plugins;
