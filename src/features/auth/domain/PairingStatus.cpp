/*
 * Maps the JSON answer to a poll onto a pairing status.
 */
#include "features/auth/domain/PairingStatus.h"

#include "core/JsonRead.h"

PairingStatus pairingStatusOf(const nlohmann::ordered_json &answer)
{
    const auto &data = JsonRead::objectAt(answer, "data");
    // An absent status is an empty optional, which differs from "paired" and so counts as pending.
    if (JsonRead::textAt(data, "status") != QLatin1String("paired"))
        return PairingPending{};
    const auto &terminal = JsonRead::objectAt(data, "terminal");
    // Missing members leave their fields empty and the result is still paired, so the token may be
    // absent.
    PairingPaired paired;
    paired.terminalCode = JsonRead::textAt(terminal, "code");
    paired.terminalName = JsonRead::textAt(terminal, "name");
    paired.organization = JsonRead::textAt(JsonRead::objectAt(data, "organization"), "name");
    paired.token = JsonRead::textAt(data, "token");
    return paired;
}
