#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

/// Reads a sequence number the sync keeps a cursor on (`server_seq`, `change_seq`,
/// `up_to_seq`) from the member `name` of a server object: none when the member is absent or
/// null; an integer (a JSON number written without a fraction) otherwise. Anything else (a
/// fraction, a text, a number beyond 64 bits) raises `ServerDataError` naming `what`, so a bad
/// number can never move a cursor past messages or mark messages read that it does not name.
std::optional<qint64> sequenceNumber(const nlohmann::ordered_json &object, const char *name,
                                     const QString &what);

/// The greatest sequence number under `name` among the objects of `list`, read as
/// `sequenceNumber` reads it; none when no object carries one, or when one of them is not a valid
/// number (storing that page fails anyway). Only for guessing where the next page starts before
/// this one is stored; the cursors themselves come from what was stored.
std::optional<qint64> highestSequence(const nlohmann::ordered_json &list, const char *name);
