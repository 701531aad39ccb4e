// The answers of the pairing poll and of /me. A poll answer always reads as some status; /me
// either gives a session or is refused with DecodingError; the support hours of a session read
// as minutes without overflow, whatever their numbers.
#include "FuzzInput.h"
#include "features/auth/domain/PairingStatus.h"
#include "features/auth/domain/Session.h"
#include "features/chat/presentation/panel/SupportHoursRule.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto answer = FuzzInput::json(data, size);
    if (answer.is_discarded())
        return 0;
    (void)pairingStatusOf(answer);
    try {
        // As the client reads it: the "data" member when there is one.
        const bool wrapped = answer.is_object() && answer.contains("data");
        const Session session = Session::fromMe(wrapped ? answer["data"] : answer);
        for (const int minute : {0, 540, 1439})
            (void)SupportHoursRule::isWorkingTime(session.supportHours, minute);
    } catch (const DecodingError &) {
    }
    return 0;
}
