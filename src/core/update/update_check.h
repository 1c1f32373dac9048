#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringView>
#include <QVariantMap>

#include <expected>
#include <optional>

// A failed update check: kind names the failure, message says what happened in technical
// terms for the log, userText says it in Chinese for the user.
struct UpdateCheckError
{
    // Network: no answer came. Unexpected: anything else that went wrong.
    enum class Kind { Network, Json, Key, Value, Unexpected };

    Kind kind = Kind::Unexpected;
    QString message;
    QString userText;

    // "NetworkError", "JsonError", "KeyError", "ValueError" or "Error".
    QString kindName() const;
    // "kind: message", the form written to the log.
    QString text() const { return kindName() + QStringLiteral(": ") + message; }
    // What the error bar says: "获取更新失败：" + userText.
    QString shownText() const;
    friend bool operator==(const UpdateCheckError &, const UpdateCheckError &) = default;
};

// The latest release the API named.
struct LatestRelease
{
    QString tag;
    bool isNewer = false; // than the running program
    QVariantMap record;   // the API's release object, as the update dialog reads it
    friend bool operator==(const LatestRelease &, const LatestRelease &) = default;
};

using UpdateCheckResult = std::expected<LatestRelease, UpdateCheckError>;
Q_DECLARE_METATYPE(UpdateCheckResult)

// What a check's outcome means, tested in the order the user sees them.
enum class UpdateOutcome { UpToDate, Failed, NewerRelease };
UpdateOutcome updateOutcome(const UpdateCheckResult &result);

// Who asked: the check at start or the user. A check at start that could not reach
// the server (offline, a proxy that is down) shows nothing: the log has it.
enum class UpdateCheckOrigin { StartUp, User };
bool showsOutcome(const UpdateCheckResult &result, UpdateCheckOrigin origin);

inline const QString UP_TO_DATE_TITLE = QStringLiteral("当前已是最新版本");
inline const QString UPDATE_FAILED_TITLE = QStringLiteral("检查更新失败");
inline constexpr int UPDATE_BAR_DURATION = 5000; // ms, both bars, at the top right

// "3.4.2" -> {3, 4, 2}; a Value error on a part that is not a base-10 integer.
std::expected<QList<qint64>, UpdateCheckError> versionNumbers(QStringView dotted);

// Whether the release tagged tagName (its first character dropped, whatever it is)
// is newer than currentVersion, comparing number lists where a prefix is smaller.
std::expected<bool, UpdateCheckError> isNewerRelease(const QString &tagName, const QString &currentVersion);

// The outcome of a latest-release answer; an error when the body is not a JSON object,
// has no usable tag_name or a tag part is not an integer.
UpdateCheckResult checkLatestRelease(const QByteArray &body, const QString &currentVersion, int httpStatus = 200);

// The API's UTC time text ("2024-11-03T05:07:00Z") moved to a fixed offset from UTC:
// by default the local offset in effect now, not the one at that time. Read the
// result's date() and time(). On text that is no time, the reason.
std::expected<QDateTime, QString> getLocalTimeFromGithubApiTime(const QString &gmtTimeStr,
                                                                std::optional<int> utcOffsetSeconds = std::nullopt);

// "2024-11-03 13:07:00", with ".mmm000" after the seconds when there are fractions.
QString formatUpdatedTime(const QDateTime &time);
