/*
 * Words a failed file operation for the user in two ways: from an error code by way of a table, or
 * from the path alone by looking at what is there now. The second way tests one cause after
 * another, and the first that fits is reported.
 */
#include "core/platform/system_error_text.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <utility>

using namespace Qt::StringLiterals;

QString systemErrorReason(const std::error_code &error)
{
    static const std::pair<std::errc, const char16_t *> reasons[] = {
        {std::errc::permission_denied, u"没有权限"},
        {std::errc::operation_not_permitted, u"没有权限"},
        {std::errc::no_such_file_or_directory, u"路径不存在"},
        {std::errc::read_only_file_system, u"磁盘是只读的"},
        {std::errc::no_space_on_device, u"磁盘空间不足"},
        {std::errc::file_exists, u"已有同名的文件"},
        {std::errc::not_a_directory, u"路径中有一项不是文件夹"},
        {std::errc::filename_too_long, u"路径太长"},
        {std::errc::invalid_argument, u"路径无效"},
    };
    // The table holds portable conditions while error may carry the platform's own code, so it is
    // mapped first; Windows' ERROR_ACCESS_DENIED, for one, becomes permission_denied.
    const std::error_condition condition = error.default_error_condition();
    for (const auto &[code, reason] : reasons) {
        if (condition == code)
            return QString::fromUtf16(reason);
    }
    return u"系统错误 %1"_s.arg(error.value());
}

QString fileWriteProblem(const QString &path)
{
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    const QString fileName = QDir::toNativeSeparators(file.absoluteFilePath());
    const QString folderName = QDir::toNativeSeparators(folder.filePath());
    if (!folder.exists())
        return u"文件夹“%1”不存在"_s.arg(folderName);
    if (!folder.isDir())
        return u"“%1”不是文件夹"_s.arg(folderName);
    if (file.isDir())
        return u"“%1”是一个文件夹"_s.arg(fileName);
    // A file that does not exist yet needs only a writable folder; an existing one must be
    // writable itself as well.
    if (!folder.isWritable() || (file.exists() && !file.isWritable()))
        return u"没有权限写入“%1”"_s.arg(fileName);
    const QStorageInfo storage(folder.filePath());
    if (storage.isReadOnly())
        return u"“%1”所在的磁盘是只读的"_s.arg(folderName);
    if (storage.isValid() && storage.bytesAvailable() == 0)
        return u"“%1”所在的磁盘空间不足"_s.arg(folderName);
    return u"无法写入“%1”"_s.arg(fileName);
}
