/*
 * Decides whether the body of a release answer describes a version newer than the running one, and
 * how the outcome is classified. checkLatestRelease parses the JSON, takes tag_name and hands it
 * to isNewerRelease, which compares the number lists made by versionNumbers. A failure carries a
 * kind, a technical text and a text for the user; updateOutcome and showsOutcome then sort the
 * result for display. The time functions at the end are independent of that path and turn an API
 * time into shown text.
 */
#include "core/update/update_check.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>

using namespace Qt::StringLiterals;

QString UpdateCheckError::kindName() const
{
    switch (kind) {
    case Kind::Network:
        return u"NetworkError"_s;
    case Kind::Json:
        return u"JsonError"_s;
    case Kind::Key:
        return u"KeyError"_s;
    case Kind::Value:
        return u"ValueError"_s;
    case Kind::Unexpected:
        break;
    }
    return u"Error"_s;
}

QString UpdateCheckError::shownText() const
{
    return u"获取更新失败："_s + userText;
}

UpdateOutcome updateOutcome(const UpdateCheckResult &result)
{
    if (!result)
        return UpdateOutcome::Failed;
    return result->isNewer ? UpdateOutcome::NewerRelease : UpdateOutcome::UpToDate;
}

bool showsOutcome(const UpdateCheckResult &result, UpdateCheckOrigin origin)
{
    // Only a network failure of a check the user did not start is kept quiet. The test of result
    // must come before error(), which may be read only when there is no value.
    return origin == UpdateCheckOrigin::User || result || result.error().kind != UpdateCheckError::Kind::Network;
}

namespace {

// An error status comes with a JSON message of the API, not with a release.
QString unusableAnswerText(int httpStatus)
{
    if (httpStatus >= 400)
        return u"更新服务器拒绝了这次查询（HTTP %1），请稍后再试"_s.arg(httpStatus);
    return u"更新服务器的回答无法识别"_s;
}

} // namespace

std::expected<QList<qint64>, UpdateCheckError> versionNumbers(QStringView dotted)
{
    QList<qint64> numbers;
    for (QStringView part : dotted.split(u'.')) {
        // toLongLong alone would accept a sign or surrounding blanks, as in "+3". Empty parts fail
        // as well, so "3..5" and an empty text are errors; a number too large for qint64 leaves ok
        // false.
        const bool digitsOnly = !part.isEmpty() && std::all_of(part.begin(), part.end(), [](QChar c) {
            return c >= u'0' && c <= u'9';
        });
        bool ok = false;
        const qint64 number = digitsOnly ? part.toLongLong(&ok, 10) : 0;
        if (!ok)
            return std::unexpected(UpdateCheckError{UpdateCheckError::Kind::Value,
                                                    u"\"%1\" in version \"%2\" is not an integer"_s.arg(part, dotted),
                                                    u"无法识别版本号“%1”"_s.arg(dotted)});
        numbers.append(number);
    }
    return numbers;
}

std::expected<bool, UpdateCheckError> isNewerRelease(const QString &tagName, const QString &currentVersion)
{
    // Skips the tag's first character: "v3.5.0" is compared as 3, 5, 0.
    const std::expected<QList<qint64>, UpdateCheckError> latest = versionNumbers(QStringView(tagName).mid(1));
    if (!latest)
        return std::unexpected(latest.error());
    const std::expected<QList<qint64>, UpdateCheckError> current = versionNumbers(currentVersion);
    if (!current)
        return std::unexpected(current.error());
    // True when current sorts before latest. Parts compare as numbers, so 3.9.0 is older than
    // 3.10.0 because 9 is less than 10; equal versions give false.
    return std::lexicographical_compare(current->begin(), current->end(), latest->begin(), latest->end());
}

UpdateCheckResult checkLatestRelease(const QByteArray &body, const QString &currentVersion, int httpStatus)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return std::unexpected(
            UpdateCheckError{UpdateCheckError::Kind::Json,
                             u"%1 at offset %2 of the answer (HTTP %3)"_s.arg(parseError.errorString())
                                 .arg(parseError.offset)
                                 .arg(httpStatus),
                             unusableAnswerText(httpStatus)});
    if (!document.isObject())
        return std::unexpected(UpdateCheckError{UpdateCheckError::Kind::Json,
                                                u"the answer is not a JSON object (HTTP %1)"_s.arg(httpStatus),
                                                unusableAnswerText(httpStatus)});
    const QJsonObject release = document.object();
    const QJsonValue tag = release.value(u"tag_name"_s);
    if (!tag.isString())
        return std::unexpected(
            UpdateCheckError{UpdateCheckError::Kind::Key,
                             u"the answer has no tag_name text (HTTP %1)"_s.arg(httpStatus),
                             httpStatus >= 400 ? unusableAnswerText(httpStatus) : u"更新服务器的回答中没有版本号"_s});
    const std::expected<bool, UpdateCheckError> newer = isNewerRelease(tag.toString(), currentVersion);
    if (!newer)
        return std::unexpected(newer.error());
    // toVariantMap makes JSON arrays QVariantList and objects QVariantMap, the types
    // ReleaseRecord::read tests for.
    return LatestRelease{tag.toString(), *newer, release.toVariantMap()};
}

std::expected<QDateTime, QString> getLocalTimeFromGithubApiTime(const QString &gmtTimeStr,
                                                                std::optional<int> utcOffsetSeconds)
{
    QString text = gmtTimeStr;
    text.replace(u'Z', u"+00:00"_s);
    const QDateTime instant = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!instant.isValid())
        return std::unexpected(u"\"%1\" is not an ISO 8601 time"_s.arg(gmtTimeStr));
    // The default is the local offset at this moment, not the one in force at the given time. With
    // 28800 seconds, 05:07:00Z becomes 13:07:00.
    const int offset = utcOffsetSeconds.value_or(QDateTime::currentDateTime().offsetFromUtc());
    return instant.toOffsetFromUtc(offset);
}

QString formatUpdatedTime(const QDateTime &time)
{
    QString text = time.date().toString(u"yyyy-MM-dd"_s) + u' ' + time.time().toString(u"hh:mm:ss"_s);
    // Milliseconds are shown as six digits of microseconds: 7 becomes 7000 and then ".007000". A
    // whole second gets no fraction.
    if (const int ms = time.time().msec(); ms != 0)
        text += u'.' + QString::number(ms * 1000).rightJustified(6, u'0');
    return text;
}
