#pragma once

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

// The release record the update tests start from: several assets and Markdown notes.
inline QJsonObject sampleRelease()
{
    QFile file(QStringLiteral(ORBALIN_TEST_DATA "/release.json"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read release.json");
    return QJsonDocument::fromJson(file.readAll()).object();
}
