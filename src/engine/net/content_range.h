#pragma once

#include <QByteArray>

#include <optional>

// A Content-Range header of a partial answer: "bytes A-B/T", T a number or "*".
struct ContentRange
{
    quint64 first = 0;
    quint64 last = 0;
    std::optional<quint64> total; // none for "*"

    // None when the text is no such range, or names an impossible one (B < A, B ≥ T).
    static std::optional<ContentRange> parse(const QByteArray &text);
    // T of "bytes A-B/T" or "bytes */T" (as a 416 answer names the size), when it is a number.
    static std::optional<quint64> totalOf(const QByteArray &text);
};
