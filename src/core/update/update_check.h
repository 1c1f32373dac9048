#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringView>
#include <QVariantMap>

#include <optional>
#include <stdexcept>

// A failed update check: kind names the failure ("NetworkError": no answer came,
// "JsonError", "KeyError", "ValueError"), message says what happened in technical
// terms for the log, userText says it in Chinese for the user.
class UpdateCheckError : public std::runtime_error
{
public:
    UpdateCheckError(const QString &kind, const QString &message, const QString &userText);

    QString kind() const { return m_kind; }
    QString message() const { return m_message; }
    QString userText() const { return m_userText; }
    // "kind: message", the form written to the log.
    QString text() const { return m_kind + QStringLiteral(": ") + m_message; }

private:
    QString m_kind;
    QString m_message;
    QString m_userText;
};

// What a check's content map means, tested in the order the user sees them.
enum class UpdateOutcome { UpToDate, Failed, NewerRelease };
UpdateOutcome updateOutcome(const QVariantMap &content);

// The failed check's map: {"ERROR": "获取更新失败：" + userText, "KIND": kind}.
QVariantMap failedCheckContent(const UpdateCheckError &error);

// Who asked: the check at start or the user. A check at start that could not reach
// the server (offline, a proxy that is down) shows nothing: the log has it.
enum class UpdateCheckOrigin { StartUp, User };
bool showsOutcome(const QVariantMap &content, UpdateCheckOrigin origin);

inline const QString UP_TO_DATE_TITLE = QStringLiteral("当前已是最新版本");
inline const QString UPDATE_FAILED_TITLE = QStringLiteral("检查更新失败");
inline constexpr int UPDATE_BAR_DURATION = 5000; // ms, both bars, at the top right

// "3.4.2" -> {3, 4, 2}; throws UpdateCheckError ("ValueError") on a part that is
// not a base-10 integer.
QList<qint64> versionNumbers(QStringView dotted);

// Whether the release tagged tagName (its first character dropped, whatever it is)
// is newer than currentVersion, comparing number lists where a prefix is smaller.
bool isNewerRelease(const QString &tagName, const QString &currentVersion);

// The outcome of a latest-release answer: the release record when it is newer than
// currentVersion, else {"INFO": tag}. Throws UpdateCheckError when the body is not
// a JSON object, has no usable tag_name or a tag part is not an integer.
QVariantMap checkLatestRelease(const QByteArray &body, const QString &currentVersion, int httpStatus = 200);

// The API's UTC time text ("2024-11-03T05:07:00Z") moved to a fixed offset from UTC:
// by default the local offset in effect now, not the one at that time. Read the
// result's date() and time(). Throws std::invalid_argument on text that is no time.
QDateTime getLocalTimeFromGithubApiTime(const QString &gmtTimeStr,
                                        std::optional<int> utcOffsetSeconds = std::nullopt);

// "2024-11-03 13:07:00", with ".mmm000" after the seconds when there are fractions.
QString formatUpdatedTime(const QDateTime &time);
