/*
 * Sets or deletes the program's value in the current user's Run key, which Windows reads at
 * log-in. Each call opens the key through RunKey, whose destructor closes it on return and on a
 * throw alike. Registry failures become AutoStartError with the system's own text for the status.
 */
#include "core/platform/auto_start.h"

#include <windows.h>

using namespace Qt::StringLiterals;

namespace {

const wchar_t runKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t valueName[] = L"Orbalin";

QString systemMessage(LSTATUS status)
{
    wchar_t *buffer = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                            | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, DWORD(status), 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    // System texts end in a line break, hence the trimming. With no text for the status the length
    // is 0 and the bare number is shown.
    const QString text = length ? QString::fromWCharArray(buffer, int(length)).trimmed()
                                : u"error "_s + QString::number(status);
    // FormatMessageW allocated the buffer, so it is freed here, after the copy into text;
    // LocalFree accepts the null left by a failure.
    LocalFree(buffer);
    return text;
}

// The key is only opened, never created: it exists for every Windows user.
class RunKey
{
public:
    RunKey()
    {
        // The right to set values also covers deleting them.
        const LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, runKey, 0, KEY_SET_VALUE, &m_key);
        if (status != ERROR_SUCCESS)
            throw AutoStartError(u"cannot open the Run key: "_s + systemMessage(status));
    }
    ~RunKey() { RegCloseKey(m_key); }
    RunKey(const RunKey &) = delete;
    RunKey &operator=(const RunKey &) = delete;

    HKEY handle() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

} // namespace

void setWindowsAutoStart(bool enabled, const QString &exePath)
{
    const RunKey key;
    if (enabled) {
        const std::wstring data = windowsAutoStartCommand(exePath).toStdWString();
        // The size is in bytes and includes the closing null: 10 characters give (10 + 1) * 2 =
        // 22.
        const LSTATUS status = RegSetValueExW(key.handle(), valueName, 0, REG_SZ,
                                              reinterpret_cast<const BYTE *>(data.c_str()),
                                              DWORD((data.size() + 1) * sizeof(wchar_t)));
        if (status != ERROR_SUCCESS)
            throw AutoStartError(u"cannot set the value Orbalin: "_s + systemMessage(status));
    } else {
        const LSTATUS status = RegDeleteValueW(key.handle(), valueName);
        if (!runValueGone(status))
            throw AutoStartError(u"cannot delete the value Orbalin: "_s + systemMessage(status));
    }
}
