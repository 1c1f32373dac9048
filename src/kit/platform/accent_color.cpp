/*
 * Turns two stored forms of an accent colour, a KDE settings entry and a packed 32-bit integer,
 * into a QColor, and works out where the KDE file lies.
 */
#include "kit/platform/accent_color.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStringList>

using namespace Qt::StringLiterals;

std::optional<QColor> kdeAccentColor(const QString &path)
{
    if (!QFile::exists(path))
        return std::nullopt;
    const QSettings ini(path, QSettings::IniFormat);
    // QSettings reads the value "61,174,233" as a list of texts.
    const QVariant raw = ini.value(u"Colors:Window/DecorationFocus"_s);
    // A value that arrives as one text is split here, so both forms meet the same checks below.
    const QStringList parts = raw.typeId() == QMetaType::QStringList ? raw.toStringList() : raw.toString().split(u',');
    if (!raw.isValid() || parts.size() < 3 || parts.size() > 4)
        return std::nullopt;
    // Alpha starts at 255 and is overwritten by a fourth part: "61,174,233" gives an opaque
    // colour.
    int numbers[4] = {0, 0, 0, 255};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        bool ok = false;
        numbers[i] = parts.at(i).trimmed().toInt(&ok);
        if (!ok || numbers[i] < 0 || numbers[i] > 255)
            return std::nullopt;
    }
    return QColor(numbers[0], numbers[1], numbers[2], numbers[3]);
}

QString kdeglobalsPath()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + u"/.config"_s;
    return config + u"/kdeglobals"_s;
}

QColor colorFromAbgr(quint32 value)
{
    // Red sits in the lowest byte: 0x80332211 gives red 0x11, green 0x22, blue 0x33, and the 0x80
    // is dropped.
    return QColor(value & 0xff, (value >> 8) & 0xff, (value >> 16) & 0xff);
}

#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
std::optional<QColor> systemAccentColor()
{
    return std::nullopt;
}
#endif
