/*
 * Turns the decoded JSON of a release into the texts and links a dialog shows, or into a sentence
 * saying what is wrong with it. Small helpers fetch one member each and check its type, and read
 * passes the first error straight back, so a caller never sees a half-filled record. Rows and
 * links are filled in step, which downloadUrl relies on when it maps a row to its link.
 */
#include "core/update/release_record.h"

#include "core/update/update_check.h"
#include "engine/net/proxy_resolution.h"
#include "engine/net/request_profile.h"
#include "engine/net/response_headers.h"
#include "engine/probe/file_name_methods.h"
#include "engine/probe/link_probe.h"
#include "engine/probe/safe_file_name.h"
#include "engine/text/readable_size.h"

using namespace Qt::StringLiterals;

namespace {

std::expected<QVariant, QString> member(const QVariantMap &map, const QString &key, const QString &where)
{
    // A key that is present with a null value counts as found; whether null is acceptable is left
    // to the caller.
    const auto it = map.constFind(key);
    if (it == map.constEnd())
        return std::unexpected(u"%1 has no %2"_s.arg(where, key));
    return it.value();
}

std::expected<QString, QString> text(const QVariantMap &map, const QString &key, const QString &where)
{
    const std::expected<QVariant, QString> value = member(map, key, where);
    if (!value)
        return std::unexpected(value.error());
    // The type is tested because QVariant would turn a number into text without complaint.
    if (value->typeId() != QMetaType::QString)
        return std::unexpected(u"%1 of %2 is not text"_s.arg(key, where));
    return value->toString();
}

bool isNumber(const QVariant &value)
{
    // Text such as "12" is refused, although QVariant could convert it.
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

std::expected<QVariant, QString> number(const QVariantMap &map, const QString &key, const QString &where)
{
    const std::expected<QVariant, QString> value = member(map, key, where);
    // The value stays a QVariant, so an integer count keeps its exact digits for decimalText. A
    // missing member passes through with member's own error.
    if (value && !isNumber(*value))
        return std::unexpected(u"%1 of %2 is not a number"_s.arg(key, where));
    return value;
}

QString decimalText(const QVariant &value)
{
    // Seventeen significant digits are enough to tell any two doubles apart, and the g format
    // drops trailing zeros: 1234.0 becomes "1234".
    if (value.typeId() == QMetaType::Double)
        return QString::number(value.toDouble(), 'g', 17);
    return value.toString();
}

} // namespace

std::expected<ReleaseRecord, QString> ReleaseRecord::read(const QVariantMap &content,
                                                          std::optional<int> utcOffsetSeconds)
{
    ReleaseRecord record;
    const QString release = u"the release record"_s;
    const std::expected<QVariant, QString> assets = member(content, u"assets"_s, release);
    if (!assets)
        return std::unexpected(assets.error());
    if (assets->typeId() != QMetaType::QVariantList)
        return std::unexpected(u"assets of the release record is not a list"_s);
    const QVariantList assetList = assets->toList();
    for (qsizetype i = 0; i < assetList.size(); ++i) {
        // Counted from 0, so the first asset is "asset 0" in an error text.
        const QString where = u"asset %1"_s.arg(i);
        if (assetList.at(i).typeId() != QMetaType::QVariantMap)
            return std::unexpected(where + u" is not an object"_s);
        const QVariantMap asset = assetList.at(i).toMap();
        const std::expected<QString, QString> name = text(asset, u"name"_s, where);
        if (!name)
            return std::unexpected(name.error());
        const std::expected<QVariant, QString> size = number(asset, u"size"_s, where);
        if (!size)
            return std::unexpected(size.error());
        const std::expected<QVariant, QString> downloads = number(asset, u"download_count"_s, where);
        if (!downloads)
            return std::unexpected(downloads.error());
        const std::expected<QString, QString> url = text(asset, u"browser_download_url"_s, where);
        if (!url)
            return std::unexpected(url.error());
        // Both lists grow only after the four members have passed, so row i and urls.at(i) belong
        // to the same asset.
        record.tabelViewInfos.append({*name, getReadableSize(size->toDouble()), decimalText(*downloads)});
        record.urls.append(*url);
    }

    const std::expected<QVariant, QString> body = member(content, u"body"_s, release);
    if (!body)
        return std::unexpected(body.error());
    // Null is a valid body and leaves notes empty; a missing key has failed above, and a number or
    // list is refused below.
    if (body->typeId() == QMetaType::QString)
        record.notes = body->toString();
    else if (!body->isNull())
        return std::unexpected(u"body of the release record is neither text nor null"_s);

    const std::expected<QString, QString> published = text(content, u"published_at"_s, release);
    if (!published)
        return std::unexpected(published.error());
    const std::expected<QDateTime, QString> time = getLocalTimeFromGithubApiTime(*published, utcOffsetSeconds);
    if (!time)
        return std::unexpected(u"published_at: "_s + time.error());
    record.updatedTimeText = u"Updated Time："_s + formatUpdatedTime(*time);

    const std::expected<QVariant, QString> prerelease = member(content, u"prerelease"_s, release);
    if (!prerelease)
        return std::unexpected(prerelease.error());
    if (prerelease->typeId() != QMetaType::Bool)
        return std::unexpected(u"prerelease of the release record is not true or false"_s);
    const std::expected<QString, QString> tag = text(content, u"tag_name"_s, release);
    if (!tag)
        return std::unexpected(tag.error());
    record.versionText = u"Version: "_s + *tag + u' ' + (prerelease->toBool() ? u"Pre-Release"_s : u"Release"_s);
    return record;
}

std::optional<QString> ReleaseRecord::downloadUrl(int currentRow) const
{
    if (urls.isEmpty())
        return std::nullopt;
    // With three links, row 1 gives the second; -1 gives the last, and so does 3 or more.
    if (currentRow >= 0 && currentRow < urls.size())
        return urls.at(currentRow);
    return urls.last();
}
