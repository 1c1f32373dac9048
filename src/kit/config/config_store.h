#pragma once

#include "kit/config/config_item.h"
#include "kit/config/theme.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QStringList>

// A set of typed items kept in one JSON file, {"Group": {"Key": value}}.
// Every set() writes the whole file atomically; nothing is saved otherwise.
class ConfigStore : public QObject
{
    Q_OBJECT

public:
    explicit ConfigStore(QObject *parent = nullptr);

    // Reads the file once. Items the file lacks or gives wrongly keep their defaults.
    // A damaged file is copied to "<file>.bad" before anything can overwrite it.
    void load(const QString &filePath);

    QVariant get(const ConfigItem &item) const { return item.value(); }
    void set(ConfigItem &item, const QVariant &value, bool save = true);

    // Writes the whole file; false, with lastError(), when it could not be written.
    bool save();

    QString filePath() const { return m_filePath; }
    const QList<ConfigItem *> &items() const { return m_items; }

    // What load() found wrong, for the caller to log once logging is up.
    const QStringList &loadProblems() const { return m_loadProblems; }
    QString lastError() const { return m_lastError; }

    // The kit's theme mode: held here, never written to the file.
    Theme theme() const { return m_theme; }
    void setTheme(Theme theme);

Q_SIGNALS:
    void restartNeeded();
    void themeChanged(Theme theme);
    void saveFailed(const QString &error);

protected:
    void addItem(ConfigItem &item);

private:
    QList<ConfigItem *> m_items;
    QString m_filePath;
    QJsonObject m_unknown; // what the file held that no item declares, kept on save
    QStringList m_loadProblems;
    QString m_lastError;
    Theme m_theme = Theme::Light;
};
