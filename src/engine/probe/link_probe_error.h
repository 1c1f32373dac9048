#pragma once

#include "engine/transfer/task_error.h"

#include <QString>

#include <chrono>
#include <expected>
#include <optional>

// A probe failure: the text is shown to the user as it is.
class LinkProbeError
{
public:
    explicit LinkProbeError(const QString &message, TaskError::Kind kind = TaskError::Kind::Transient,
                            int httpStatus = 0);
    explicit LinkProbeError(const TaskError &error);
    QString message() const { return m_message; }
    TaskError::Kind kind() const { return m_kind; }
    int httpStatus() const { return m_httpStatus; }
    TaskError error() const { return {m_kind, m_httpStatus, m_message}; }
    // A failure that asking again later may mend (a busy server, a connection reset), and
    // how long the server asked to wait, if it did.
    LinkProbeError &worthRetrying(std::optional<std::chrono::seconds> after)
    {
        m_retry = true;
        m_retryAfter = after;
        return *this;
    }
    bool isWorthRetrying() const { return m_retry; }
    std::optional<std::chrono::seconds> retryAfter() const { return m_retryAfter; }

private:
    QString m_message;
    bool m_retry = false;
    std::optional<std::chrono::seconds> m_retryAfter;
    TaskError::Kind m_kind;
    int m_httpStatus;
};
