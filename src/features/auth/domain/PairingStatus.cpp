/*
 * Turns the answer to a poll into pending or paired. `PairingNotFound` is not produced here, so a
 * caller has to settle that case itself.
 */
#include "features/auth/domain/PairingStatus.h"

#include "core/JsonRead.h"
#include "core/ServerBounds.h"

PairingStatus pairingStatusOf(const nlohmann::ordered_json &answer)
{
    const auto &data = JsonRead::objectAt(answer, "data");
    // A missing status is an empty optional, which differs from "paired", so such an answer counts
    // as pending.
    if (JsonRead::textAt(data, "status") != QLatin1String("paired"))
        return PairingPending{};
    const auto &terminal = JsonRead::objectAt(data, "terminal");
    auto name = [](std::optional<QString> text) -> std::optional<QString> {
        if (text)
            return ServerBounds::cut(*text, ServerBounds::longestName);
        return text;
    };
    PairingPaired paired;
    paired.terminalCode = name(JsonRead::textAt(terminal, "code"));
    paired.terminalName = name(JsonRead::textAt(terminal, "name"));
    paired.organization = name(JsonRead::textAt(JsonRead::objectAt(data, "organization"), "name"));
    // The key travels in a header of every request: one longer than a header takes is no key.
    paired.token = JsonRead::textAt(data, "token");
    // The result stays `PairingPaired` even without a key, so whoever stores it has to check
    // `token` first.
    if (paired.token && paired.token->size() > ServerBounds::longestHeaderValue)
        paired.token.reset();
    return paired;
}
