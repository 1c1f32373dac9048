#pragma once

#include <QString>

// The calling thread's stack, one frame per line, with function names where
// the platform can give them.
QString currentStackTrace();

// The readable name of a C++ type from typeid(...).name().
QString demangledTypeName(const char *mangled);
