#pragma once

#include <QString>
#include <QStringView>

// Text that came from outside (a socket, a web page) as it may go into the log: control and
// line-breaking characters written as escapes, so it can never fake a log line, and long text
// cut with a note of how much was left out.
QString logText(QStringView text, qsizetype maxLength = 400);
