/*
 * Builds the entry that starts the program hidden at log-in and stores it where the system looks
 * for it. setAutoStart picks the system at compile time and joins the parts: a text function and a
 * path function feed writeAutoStartFile, and the same path goes to removeAutoStartFile, while
 * Windows goes through its Run key instead. The text and path functions write nothing themselves;
 * failures of the writing and removing functions leave as AutoStartError.
 */
#include "core/platform/auto_start.h"

#include "core/platform/install_layout.h"
#include "core/settings/config.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

using namespace Qt::StringLiterals;

// The text is kept as UTF-8, so what() must be read back as UTF-8.
AutoStartError::AutoStartError(const QString &message) : std::runtime_error(message.toStdString())
{
}

namespace {

// Inside a quoted Exec argument '"', '`', '$' and '\' need a backslash, and that
// backslash itself is escaped again by the string rules; '%' starts a field code.
QString quotedExecArgument(const QString &path)
{
    // For example, /opt/a$b 50% becomes "/opt/a\\$b 50%%". The string rules turn the two
    // backslashes into one, and the Exec rules then read \$ as a plain dollar sign. A backslash in
    // the path comes out as four.
    QString quoted = u"\""_s;
    for (const QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$')
            quoted += u"\\\\"_s + c;
        else if (c == u'\\')
            quoted += u"\\\\\\\\"_s;
        else if (c == u'%')
            quoted += u"%%"_s;
        else
            quoted += c;
    }
    return quoted + u"\""_s;
}

QString xmlEscaped(const QString &text)
{
    // The ampersand has to go first, or the ones brought in by the other two would be escaped
    // again: "<" would end as "&amp;lt;". Quotes may stay, since the text goes between tags and
    // not into an attribute.
    QString escaped = text;
    escaped.replace(u'&', u"&amp;"_s).replace(u'<', u"&lt;"_s).replace(u'>', u"&gt;"_s);
    return escaped;
}

} // namespace

QString windowsAutoStartCommand(const QString &exePath)
{
    // C:/My Apps/orb.exe gives "C:\My Apps\orb.exe" --silence; without the quotes the path would
    // break at the blank.
    QString path = exePath;
    path.replace(u'/', u'\\');
    return u"\""_s + path + u"\" --silence"_s;
}

QString macAutoStartEntry(const QString &exePath)
{
    // The indent is part of the separator, so the first line has none: an XML declaration must
    // stand at the very start of the file.
    const QString indent(32, u' ');
    const QStringList lines = {
        u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>"_s,
        u"<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"_s,
        u"<plist version=\"1.0\">"_s,
        u"<dict>"_s,
        u"<key>Label</key>"_s,
        u"<string>app.orbalin</string>"_s,
        u"<key>ProgramArguments</key>"_s,
        u"<array>"_s,
        u"<string>"_s + xmlEscaped(exePath) + u"</string>"_s,
        u"<string>--silence</string>"_s,
        u"</array>"_s,
        u"<key>RunAtLoad</key>"_s,
        u"<true/>"_s,
        u"</dict>"_s,
        u"</plist>"_s,
    };
    return lines.join(u'\n' + indent);
}

QString linuxAutoStartEntry(const QString &exePath)
{
    const QString indent(24, u' ');
    const QStringList lines = {
        u"[Desktop Entry]"_s,
        u"Type=Application"_s,
        u"Version="_s + VERSION,
        u"Name=Orbalin 3"_s,
        u"Comment=Download manager that fetches HTTP and HTTPS files in parallel ranges"_s,
        u"Exec="_s + quotedExecArgument(exePath) + u" --silence"_s,
        u"StartupNotify=false"_s,
        u"Terminal=false"_s,
        QString(),
    };
    // The empty last item makes the text end with a line break and the 24 blanks of the indent.
    return lines.join(u'\n' + indent);
}

QString xdgConfigHome()
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative value is invalid by the XDG rules and must be ignored.
    if (!config.isEmpty() && QDir::isAbsolutePath(config))
        return QDir::cleanPath(config);
    return QDir::homePath() + u"/.config"_s;
}

QString linuxAutoStartFilePath(const QString &exePath)
{
    // The file name depends on whether this copy counts as installed, so removing finds the file
    // that was written only while that answer stays the same.
    const bool installed = isInstalledCopy(QFileInfo(exePath).absolutePath());
    return xdgConfigHome() + u"/autostart/"_s + (installed ? desktopEntryId() : u"orb3"_s) + u".desktop"_s;
}

QString macAutoStartFilePath()
{
    return QDir::homePath() + u"/Library/LaunchAgents/app.orbalin.plist"_s;
}

void writeAutoStartFile(const QString &filePath, const QString &text)
{
    const QString folder = QFileInfo(filePath).absolutePath();
    if (!QDir().mkpath(folder))
        throw AutoStartError(u"cannot create the folder "_s + folder);
    // The text goes to a temporary file that takes the place of the old one at commit, so a failed
    // write leaves the earlier entry whole.
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly))
        throw AutoStartError(u"cannot write "_s + filePath + u": "_s + file.errorString());
    // Converted before the write so that the size check compares bytes: a path with non-ASCII
    // letters has more bytes than characters.
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw AutoStartError(u"cannot write "_s + filePath + u": "_s + file.errorString());
}

void removeAutoStartFile(const QString &filePath)
{
    QFile file(filePath);
    // A missing file is an error here, so switching auto-start off twice throws the second time;
    // on Windows a missing value passes, by runValueGone.
    if (!file.exists())
        throw AutoStartError(u"no such file: "_s + filePath);
    if (!file.remove())
        throw AutoStartError(u"cannot remove "_s + filePath + u": "_s + file.errorString());
}

bool runValueGone(long status)
{
    constexpr long errorSuccess = 0;
    constexpr long errorFileNotFound = 2;
    return status == errorSuccess || status == errorFileNotFound;
}

bool autoStartSupported()
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS) || defined(Q_OS_LINUX)
    return true;
#else
    return false;
#endif
}

void setAutoStart(bool enabled)
{
    // Needs the application object to exist; without one Qt returns an empty path.
    const QString exePath = QCoreApplication::applicationFilePath();
#if defined(Q_OS_WIN)
    setWindowsAutoStart(enabled, exePath);
#elif defined(Q_OS_MACOS)
    if (enabled)
        writeAutoStartFile(macAutoStartFilePath(), macAutoStartEntry(exePath));
    else
        removeAutoStartFile(macAutoStartFilePath());
#elif defined(Q_OS_LINUX)
    if (enabled)
        writeAutoStartFile(linuxAutoStartFilePath(exePath), linuxAutoStartEntry(exePath));
    else
        removeAutoStartFile(linuxAutoStartFilePath(exePath));
#else
    Q_UNUSED(enabled)
    Q_UNUSED(exePath)
#endif
}
