#pragma once

#include "engine/probe/link_probe_error.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <expected>
#include <optional>

class ResponseHeaders;

// The four ways the link probe finds a file name, each empty when it yields none.
QString fileNameFromContentDisposition(const std::optional<QByteArray> &header);
QString fileNameFromQuery(const QUrl &finalUrl);
// The last segment of the address's path exactly as it stands in the text, escapes and all.
QString fileNameFromPath(const QString &finalAddress);
QString generatedFileName(const QByteArray &contentType, qint64 secondsSinceEpoch);
// Tries the four in order; LinkProbeError("'content-type'") when the last one needs it.
std::expected<QString, LinkProbeError> deriveFileName(const QString &finalAddress, const ResponseHeaders &headers,
                                                      qint64 secondsSinceEpoch = QDateTime::currentSecsSinceEpoch());
