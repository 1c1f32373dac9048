#pragma once

#include <QMetaType>
#include <QString>

// Why a download attempt or a whole task failed, as a value the GUI can act on.
struct TaskError
{
    // Transient: trying again later may work (network, 5xx, 429). Permanent: it will not
    // without the user (a link that expired or needs a session, a full disk).
    enum class Kind { Transient, Permanent };

    Kind kind = Kind::Transient;
    int httpStatus = 0; // the server's status when the failure was one, else 0
    QString text;       // what the user is shown

    bool isPermanent() const { return kind == Kind::Permanent; }

    // A failure the server answered with this status.
    static TaskError fromHttpStatus(int status, const QString &text);
    static TaskError transient(const QString &text) { return {Kind::Transient, 0, text}; }
    static TaskError permanent(const QString &text) { return {Kind::Permanent, 0, text}; }
    friend bool operator==(const TaskError &, const TaskError &) = default;
};
Q_DECLARE_METATYPE(TaskError)
