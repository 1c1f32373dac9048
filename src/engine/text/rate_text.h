#pragma once

#include <QString>

#include <optional>

// A rate as people write it for download tools: bytes per second as a whole number, or a
// number with K, M or G (powers of 1024): "500K", "2M", "1.5M", "65536". None when it is not
// one of these; "0" means no limit.
std::optional<quint64> parseRateText(const QString &text);
