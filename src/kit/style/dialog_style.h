#pragma once

class QWidget;

// The look of a dialog's panel: base background, surface stroke, 8 px corners;
// follows theme changes. Gives the panel an object name when it has none.
void setDialogStyle(QWidget *panel);
