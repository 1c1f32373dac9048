#pragma once

#include "app/common/task_error.h"

#include <QString>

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

private:
    TaskError::Kind m_kind;
    int m_httpStatus;
};
