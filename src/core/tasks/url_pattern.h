#pragma once

#include <QRegularExpression>
#include <QString>

// The add-task dialog's link pattern: http or https, optional user information,
// an IPv4 address or a host name with a letter-only top-level label, optional
// port of 2 to 5 digits and path; the whole line, any letter case, no blanks.
const QRegularExpression &urlRe();

bool isValidLink(const QString &line);
