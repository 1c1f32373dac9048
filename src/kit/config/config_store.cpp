/*
 * Moves values between the registered items and one JSON file. load() gives each item what the
 * file holds for it and keeps the remainder in m_unknown; save() lays the current item values over
 * that remainder, so entries no item declares survive a rewrite. Items must therefore be added
 * before load(), and load() must run before the first save because it also sets the path. Failures
 * are collected as text or signalled, not thrown.
 */
#include "kit/config/config_store.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>

using namespace Qt::StringLiterals;

ConfigStore::ConfigStore(QObject *parent) : QObject(parent)
{
}

void ConfigStore::addItem(ConfigItem &item)
{
    // Only the address is kept: the store does not own the item, which must stay alive as long as
    // the store uses it.
    m_items.append(&item);
}

void ConfigStore::load(const QString &filePath)
{
    m_filePath = filePath;
    m_loadProblems.clear();
    m_unknown = {};

    QFile file(filePath);
    // A missing file is a normal first start, so no problem is recorded.
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        m_loadProblems.append(u"cannot read the configuration file \"%1\": %2"_s.arg(filePath, file.errorString()));
        return;
    }
    const QByteArray content = file.readAll();
    file.close();

    bool damaged = false;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(content, &error);
    // Tested before the parse error, because empty content fails to parse too but holds nothing
    // worth a ".bad" copy.
    if (content.trimmed().isEmpty()) {
        m_loadProblems.append(u"the configuration file \"%1\" is empty"_s.arg(filePath));
    } else if (error.error != QJsonParseError::NoError || !document.isObject()) {
        damaged = true;
        m_loadProblems.append(u"the configuration file \"%1\" is not a JSON object (%2 at offset %3)"_s.arg(
            filePath, error.error != QJsonParseError::NoError ? error.errorString() : u"wrong top-level value"_s,
            QString::number(error.offset)));
    }

    // After a failed parse or a top-level array this is an empty object, so the loop finds no
    // values and the items stay as they are.
    const QJsonObject root = document.object();
    m_unknown = root;
    for (ConfigItem *item : std::as_const(m_items)) {
        const QJsonValue group = root.value(item->group());
        if (!group.isObject() || !group.toObject().contains(item->key()))
            continue;
        const QVariant value = group.toObject().value(item->key()).toVariant();
        if (!item->validator().validate(value)) {
            const QVariant corrected = item->validator().correct(value);
            // "Auto" for a bad proxy is the rule, not damage; a value of the wrong type is.
            if (!corrected.isValid())
                damaged = true;
            m_loadProblems.append(u"configuration value %1/%2 = %3 is not valid, using %4"_s.arg(
                item->group(), item->key(),
                QString::fromUtf8(
                    QJsonDocument(QJsonArray{group.toObject().value(item->key())}).toJson(QJsonDocument::Compact)),
                corrected.isValid() ? corrected.toString() : u"the default"_s));
        }
        // The raw value is enough here: setValue() corrects it again and falls back to the default
        // by itself.
        item->setValue(value);
        // Read afresh from m_unknown for each item, since items can share a group. With only A/x
        // declared, {"A": {"x": 1, "y": 2}} leaves {"A": {"y": 2}}.
        QJsonObject rest = m_unknown.value(item->group()).toObject();
        rest.remove(item->key());
        m_unknown.insert(item->group(), rest);
    }

    if (damaged && !content.trimmed().isEmpty()) {
        const QString badPath = filePath + u".bad"_s;
        // QFile::copy() does not overwrite, so an earlier copy has to go first.
        QFile::remove(badPath);
        if (!QFile::copy(filePath, badPath))
            m_loadProblems.append(u"cannot keep a copy of the damaged configuration file as \"%1\""_s.arg(badPath));
        else
            m_loadProblems.append(u"a copy of the damaged configuration file is kept as \"%1\""_s.arg(badPath));
    }
}

void ConfigStore::set(ConfigItem &item, const QVariant &value, bool save)
{
    // An unchanged value ends here, with neither a write nor a restart signal.
    if (!item.setValue(value))
        return;
    if (save)
        this->save();
    if (item.restart())
        Q_EMIT restartNeeded();
}

bool ConfigStore::save()
{
    QJsonObject root = m_unknown;
    for (const ConfigItem *item : std::as_const(m_items)) {
        QJsonObject group = root.value(item->group()).toObject();
        group.insert(item->key(), QJsonValue::fromVariant(item->value()));
        root.insert(item->group(), group);
    }

    QSaveFile file(m_filePath);
    // QSaveFile writes to a temporary file and replaces the real one in commit(), so a failure at
    // any of these steps leaves the old file intact.
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(root).toJson()) < 0 || !file.commit()) {
        m_lastError = u"cannot write the configuration file \"%1\": %2"_s.arg(m_filePath, file.errorString());
        Q_EMIT saveFailed(m_lastError);
        return false;
    }
    return true;
}

void ConfigStore::setTheme(Theme theme)
{
    if (theme == m_theme)
        return;
    m_theme = theme;
    Q_EMIT themeChanged(theme);
}
