#pragma once

#include <QString>

// The themed style-sheet template of thin Fluent scroll bars, to append to a
// scrolling widget's own template.
QString scrollBarStyleSheet();
