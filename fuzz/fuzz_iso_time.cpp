// ISO 8601 date-times of the server's objects.
#include "FuzzInput.h"
#include "features/chat/api/ServerObjects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto time = ServerObjects::parseTime(FuzzInput::text(data, size));
    // Text may be refused with no value, but a value that is returned must be valid.
    if (time && !time->isValid())
        __builtin_trap();
    return 0;
}
