#pragma once

#include "engine/transfer/task_error.h"

#include <QString>

#include <chrono>
#include <optional>
#include <stdexcept>

// A probe failure: the text is shown to the user as it is.
class LinkProbeError : public std::runtime_error
{
public:
    explicit LinkProbeError(const QString &message, TaskError::Kind kind = TaskError::Kind::Transient,
                            int httpStatus = 0);
    explicit LinkProbeError(const TaskError &error);
    QString message() const;
    TaskError error() const { return {m_kind, m_httpStatus, message()}; }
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
    bool m_retry = false;
    std::optional<std::chrono::seconds> m_retryAfter;
    TaskError::Kind m_kind;
    int m_httpStatus;
};
