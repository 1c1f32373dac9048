#include "core/update/release_record.h"

#include "engine/probe/file_name_methods.h"
#include "engine/probe/link_probe.h"
#include "engine/net/proxy_resolution.h"
#include "engine/text/readable_size.h"
#include "engine/net/request_profile.h"
#include "engine/net/response_headers.h"
#include "engine/probe/safe_file_name.h"
#include "core/update/update_check.h"

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void fail(const QString &text)
{
    throw ReleaseRecordError(text.toStdString());
}

QVariant member(const QVariantMap &map, const QString &key, const QString &where)
{
    const auto it = map.constFind(key);
    if (it == map.constEnd())
        fail(u"%1 has no %2"_s.arg(where, key));
    return it.value();
}

QString text(const QVariantMap &map, const QString &key, const QString &where)
{
    const QVariant value = member(map, key, where);
    if (value.typeId() != QMetaType::QString)
        fail(u"%1 of %2 is not text"_s.arg(key, where));
    return value.toString();
}

bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

QVariant number(const QVariantMap &map, const QString &key, const QString &where)
{
    const QVariant value = member(map, key, where);
    if (!isNumber(value))
        fail(u"%1 of %2 is not a number"_s.arg(key, where));
    return value;
}

QString decimalText(const QVariant &value)
{
    if (value.typeId() == QMetaType::Double)
        return QString::number(value.toDouble(), 'g', 17);
    return value.toString();
}

} // namespace

ReleaseRecord::ReleaseRecord(const QVariantMap &content, std::optional<int> utcOffsetSeconds)
{
    const QString release = u"the release record"_s;
    const QVariant assets = member(content, u"assets"_s, release);
    if (assets.typeId() != QMetaType::QVariantList)
        fail(u"assets of the release record is not a list"_s);
    const QVariantList assetList = assets.toList();
    for (qsizetype i = 0; i < assetList.size(); ++i) {
        const QString where = u"asset %1"_s.arg(i);
        if (assetList.at(i).typeId() != QMetaType::QVariantMap)
            fail(where + u" is not an object"_s);
        const QVariantMap asset = assetList.at(i).toMap();
        tabelViewInfos.append({text(asset, u"name"_s, where),
                               getReadableSize(number(asset, u"size"_s, where).toDouble()),
                               decimalText(number(asset, u"download_count"_s, where))});
        urls.append(text(asset, u"browser_download_url"_s, where));
    }

    const QVariant body = member(content, u"body"_s, release);
    if (body.typeId() == QMetaType::QString)
        notes = body.toString();
    else if (!body.isNull())
        fail(u"body of the release record is neither text nor null"_s);

    try {
        const QDateTime time = getLocalTimeFromGithubApiTime(text(content, u"published_at"_s, release), utcOffsetSeconds);
        updatedTimeText = u"Updated Time："_s + formatUpdatedTime(time);
    } catch (const std::invalid_argument &error) {
        fail(u"published_at: "_s + QString::fromUtf8(error.what()));
    }

    const QVariant prerelease = member(content, u"prerelease"_s, release);
    if (prerelease.typeId() != QMetaType::Bool)
        fail(u"prerelease of the release record is not true or false"_s);
    versionText = u"Version: "_s + text(content, u"tag_name"_s, release) + u' '
                  + (prerelease.toBool() ? u"Pre-Release"_s : u"Release"_s);
}

std::optional<QString> ReleaseRecord::downloadUrl(int currentRow) const
{
    if (urls.isEmpty())
        return std::nullopt;
    if (currentRow >= 0 && currentRow < urls.size())
        return urls.at(currentRow);
    return urls.last();
}
