/*
 * Stores a failure's text, kind and HTTP status; a TaskError is unpacked into the same three.
 */
#include "engine/probe/link_probe_error.h"

LinkProbeError::LinkProbeError(const QString &message, TaskError::Kind kind, int httpStatus)
    : m_message(message),
      m_kind(kind),
      m_httpStatus(httpStatus)
{
}

LinkProbeError::LinkProbeError(const TaskError &error) : LinkProbeError(error.text, error.kind, error.httpStatus)
{
}
