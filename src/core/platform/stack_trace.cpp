/*
 * Builds a readable call stack on systems other than Windows: backtrace() collects the addresses,
 * backtrace_symbols() turns them into text, and the mangled function name inside each text is then
 * replaced by its demangled form. If no texts can be allocated, the bare addresses are listed
 * instead.
 */
#include "core/platform/stack_trace.h"

#include <QStringList>

#ifndef Q_OS_WIN
#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>

using namespace Qt::StringLiterals;

QString demangledTypeName(const char *mangled)
{
    int status = 0;
    // The demangler allocates its result with malloc, so free has to release it.
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     &std::free);
    return QString::fromUtf8(status == 0 && name ? name.get() : mangled);
}

namespace {
// "binary(_ZN3Foo3barEv+0x12) [0x…]" with the mangled part made readable.
QString readableFrame(const char *frame)
{
    QString text = QString::fromUtf8(frame);
    const qsizetype open = text.indexOf(u'(');
    const qsizetype plus = text.indexOf(u'+', open);
    // At least one character must lie between the two: "app(+0x12)" has open 3 and plus 4, so it
    // stays unchanged.
    if (open >= 0 && plus > open + 1) {
        const QByteArray mangled = text.mid(open + 1, plus - open - 1).toUtf8();
        text.replace(open + 1, plus - open - 1, demangledTypeName(mangled.constData()));
    }
    return text;
}
} // namespace

QString currentStackTrace()
{
    void *frames[64];
    const int count = backtrace(frames, 64);
    std::unique_ptr<char *, decltype(&std::free)> symbols(backtrace_symbols(frames, count), &std::free);
    QStringList lines;
    // Frame 0 is this function.
    for (int i = 1; i < count; ++i)
        lines.append(symbols ? readableFrame(symbols.get()[i]) : u"0x"_s + QString::number(quintptr(frames[i]), 16));
    return lines.join(u'\n');
}
#endif
