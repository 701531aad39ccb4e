#pragma once

#include <nlohmann/json.hpp>

class DeskStore;

/// The objects the client reads, made from the desk's documents (which hold more: owners,
/// file paths, key hashes).
namespace Wire {

using Json = nlohmann::ordered_json;

Json attachment(const Json &document);
/// A server message object with its attachments (none once deleted).
Json message(DeskStore &store, const Json &document);
/// A change object: a message plus its `change_seq`.
Json change(DeskStore &store, const Json &document);
Json ticket(const Json &document);

} // namespace Wire
