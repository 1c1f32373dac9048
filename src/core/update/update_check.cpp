#include "core/update/update_check.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>

using namespace Qt::StringLiterals;

UpdateCheckError::UpdateCheckError(const QString &kind, const QString &message, const QString &userText)
    : std::runtime_error(QString(kind + QStringLiteral(": ") + message).toStdString()),
      m_kind(kind),
      m_message(message),
      m_userText(userText)
{
}

UpdateOutcome updateOutcome(const QVariantMap &content)
{
    if (content.contains(u"INFO"_s))
        return UpdateOutcome::UpToDate;
    if (content.contains(u"ERROR"_s))
        return UpdateOutcome::Failed;
    return UpdateOutcome::NewerRelease;
}

QVariantMap failedCheckContent(const UpdateCheckError &error)
{
    return {{u"ERROR"_s, QString(u"获取更新失败："_s + error.userText())}, {u"KIND"_s, error.kind()}};
}

bool showsOutcome(const QVariantMap &content, UpdateCheckOrigin origin)
{
    return origin == UpdateCheckOrigin::User || content.value(u"KIND"_s).toString() != u"NetworkError"_s;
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

QList<qint64> versionNumbers(QStringView dotted)
{
    QList<qint64> numbers;
    for (QStringView part : dotted.split(u'.')) {
        const bool digitsOnly = !part.isEmpty() && std::all_of(part.begin(), part.end(), [](QChar c) {
            return c >= u'0' && c <= u'9';
        });
        bool ok = false;
        const qint64 number = digitsOnly ? part.toLongLong(&ok, 10) : 0;
        if (!ok)
            throw UpdateCheckError(u"ValueError"_s, u"\"%1\" in version \"%2\" is not an integer"_s.arg(part, dotted),
                                   u"无法识别版本号“%1”"_s.arg(dotted));
        numbers.append(number);
    }
    return numbers;
}

bool isNewerRelease(const QString &tagName, const QString &currentVersion)
{
    const QList<qint64> latest = versionNumbers(QStringView(tagName).mid(1));
    const QList<qint64> current = versionNumbers(currentVersion);
    return std::lexicographical_compare(current.begin(), current.end(), latest.begin(), latest.end());
}

QVariantMap checkLatestRelease(const QByteArray &body, const QString &currentVersion, int httpStatus)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw UpdateCheckError(u"JsonError"_s,
                               u"%1 at offset %2 of the answer (HTTP %3)"_s.arg(parseError.errorString())
                                   .arg(parseError.offset)
                                   .arg(httpStatus),
                               unusableAnswerText(httpStatus));
    if (!document.isObject())
        throw UpdateCheckError(u"JsonError"_s, u"the answer is not a JSON object (HTTP %1)"_s.arg(httpStatus),
                               unusableAnswerText(httpStatus));
    const QJsonObject release = document.object();
    const QJsonValue tag = release.value(u"tag_name"_s);
    if (!tag.isString())
        throw UpdateCheckError(u"KeyError"_s, u"the answer has no tag_name text (HTTP %1)"_s.arg(httpStatus),
                               httpStatus >= 400 ? unusableAnswerText(httpStatus)
                                                 : u"更新服务器的回答中没有版本号"_s);
    if (isNewerRelease(tag.toString(), currentVersion))
        return release.toVariantMap();
    return {{u"INFO"_s, tag.toString()}};
}

QDateTime getLocalTimeFromGithubApiTime(const QString &gmtTimeStr, std::optional<int> utcOffsetSeconds)
{
    QString text = gmtTimeStr;
    text.replace(u'Z', u"+00:00"_s);
    const QDateTime instant = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!instant.isValid())
        throw std::invalid_argument(u"\"%1\" is not an ISO 8601 time"_s.arg(gmtTimeStr).toStdString());
    const int offset = utcOffsetSeconds.value_or(QDateTime::currentDateTime().offsetFromUtc());
    return instant.toOffsetFromUtc(offset);
}

QString formatUpdatedTime(const QDateTime &time)
{
    QString text = time.date().toString(u"yyyy-MM-dd"_s) + u' ' + time.time().toString(u"hh:mm:ss"_s);
    if (const int ms = time.time().msec(); ms != 0)
        text += u'.' + QString::number(ms * 1000).rightJustified(6, u'0');
    return text;
}
