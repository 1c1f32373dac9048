#include "engine/transfer/task_error.h"

TaskError TaskError::fromHttpStatus(int status, const QString &text)
{
    // The link is gone or needs credentials the task does not have: asking again changes nothing.
    const bool permanent = status == 401 || status == 403 || status == 404 || status == 410;
    return {permanent ? Kind::Permanent : Kind::Transient, status, text};
}
