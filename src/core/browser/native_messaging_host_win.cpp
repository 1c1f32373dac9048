#include "core/browser/native_messaging_host.h"

#include <fcntl.h>
#include <io.h>
#include <stdio.h>

void NativeMessagingHost::setBinaryStandardStreams()
{
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}
