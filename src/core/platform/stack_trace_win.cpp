/*
 * Builds the call stack as module path plus offset, one frame per line and without function names.
 */
#include "core/platform/stack_trace.h"

#include <QStringList>

#include <windows.h>

QString demangledTypeName(const char *mangled)
{
    // MSVC's typeid names are readable already.
    return QString::fromUtf8(mangled);
}

QString currentStackTrace()
{
    void *frames[64];
    // Skips one frame, this function's own, and takes 64 at most.
    const USHORT count = CaptureStackBackTrace(1, 64, frames, nullptr);
    QStringList lines;
    for (USHORT i = 0; i < count; ++i) {
        HMODULE module = nullptr;
        wchar_t name[MAX_PATH] = L"?";
        if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               static_cast<LPCWSTR>(frames[i]), &module))
            GetModuleFileNameW(module, name, MAX_PATH);
        // When no module holds the address, module stays null and the line becomes "?+0x" with the
        // full address.
        const quintptr offset = quintptr(frames[i]) - quintptr(module);
        lines.append(QString::fromWCharArray(name) + QStringLiteral("+0x") + QString::number(offset, 16));
    }
    return lines.join(QLatin1Char('\n'));
}
