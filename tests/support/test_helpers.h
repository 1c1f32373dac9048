#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QString>

// Bytes that no off-by-one in a range can hide: the same for the same seed.
inline QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (char &byte : data)
        byte = char(generator.bounded(256));
    return data;
}

// The whole file; empty when it can't be read.
inline QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates or replaces the file with content; false when that fails.
inline bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// For starting the real program in a test: offscreen, at scale 1, with its own temporary
// and runtime folder (its single-instance key and socket live there), and no proxy from
// the environment.
inline QProcessEnvironment programEnvironment(const QString &tmp)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmp);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), tmp);
    // What the program writes for the user's desktop and browsers stays in the test's folder.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), tmp + QStringLiteral("/config"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    env.remove(QStringLiteral("QT_ENABLE_HIGHDPI_SCALING"));
    env.remove(QStringLiteral("http_proxy"));
    return env;
}
