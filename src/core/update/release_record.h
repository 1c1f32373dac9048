#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <expected>
#include <optional>
#include <stdexcept>

// A release record the update dialog cannot show: a member it reads is missing or
// of the wrong type. The dialog's constructor throws it, left to the unhandled-error
// handler, so no dialog appears.
class ReleaseRecordError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// What the update dialog shows of a newer release, read from its release record.
class ReleaseRecord
{
public:
    // What is wrong with content when the dialog cannot show it. utcOffsetSeconds
    // defaults to the local offset now.
    static std::expected<ReleaseRecord, QString> read(const QVariantMap &content,
                                                      std::optional<int> utcOffsetSeconds = std::nullopt);

    // Per asset, in the record's order: name, readable size, download count.
    QList<QStringList> tabelViewInfos;
    // The assets' download links, in the same order as the rows.
    QStringList urls;
    QString notes;           // Markdown; empty when the release has none
    QString updatedTimeText; // "Updated Time：2024-11-03 13:07:00"
    QString versionText;     // "Version: v3.5.0 Release"

    // The link the download button asks for: the current row's, else the last
    // row's when no row is current (currentRow < 0); none without assets.
    std::optional<QString> downloadUrl(int currentRow) const;
};
