/*
 * Reads whole numbers that fit into qint64 and finds the greatest one in a list. `highestSequence`
 * applies `sequenceNumber` to the objects and turns its exception into an empty result.
 */
#include "features/chat/api/SequenceNumber.h"

#include "core/JsonRead.h"
#include "features/chat/api/ServerDataError.h"

#include <limits>

std::optional<qint64> sequenceNumber(const nlohmann::ordered_json &object, const char *name,
                                     const QString &what)
{
    const nlohmann::ordered_json &value = JsonRead::member(object, name);
    if (value.is_null())
        return std::nullopt;
    // The library stores parsed non-negative integers as unsigned, so the range is checked before
    // the cast: 9223372036854775807 passes, 9223372036854775808 raises.
    if (value.is_number_unsigned()) {
        if (value.get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
            throw ServerDataError(what, QString::fromLatin1(name),
                                  QStringLiteral("слишком велико"));
        return qint64(value.get<quint64>());
    }
    // `5.0` is refused too, because it is parsed as a floating-point number.
    if (!value.is_number_integer())
        throw ServerDataError(what, QString::fromLatin1(name),
                              QStringLiteral("должно быть целым числом"));
    return value.get<qint64>();
}

std::optional<qint64> highestSequence(const nlohmann::ordered_json &list, const char *name)
{
    if (!list.is_array())
        return std::nullopt;
    std::optional<qint64> highest;
    // One bad number discards the maximum so far: 3, 7, `"x"` gives none, not 7.
    try {
        for (const nlohmann::ordered_json &object : list) {
            const std::optional<qint64> seq = sequenceNumber(object, name, QString());
            if (seq && (!highest || *seq > *highest))
                highest = seq;
        }
    } catch (const ServerDataError &) {
        return std::nullopt;
    }
    return highest;
}
