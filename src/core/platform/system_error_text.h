#pragma once

#include <QString>

#include <system_error>

// What the user is told, in Chinese, when the system refuses a file or a folder:
// the system's own texts are English and seldom say which path they mean.

// The reason of a system error, such as "没有权限" or "磁盘空间不足".
QString systemErrorReason(const std::error_code &error);

// Why the file at path could not be written, found by looking at the path: its folder
// missing or not writable, a folder in its place, a full disk. Names the file or folder.
QString fileWriteProblem(const QString &path);
