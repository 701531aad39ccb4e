/*
 * Reads and writes single named texts in `sync_state`; a write goes through the store's generic
 * upsert and then reports the affected row count to the store.
 */
#include "features/chat/store/SyncStateRows.h"

#include "features/chat/store/ChatStore.h"
#include "features/chat/store/SyncStateTable.h"

namespace SyncStateRows {

std::optional<QString> get(ChatStore &store, const QString &key)
{
    auto s = store.connection().prepare("SELECT \"value\" FROM \"sync_state\" WHERE \"key\" = ?1");
    s.bind(1, key);
    // `key` is the primary key, so one step is enough.
    return s.step() ? std::optional(s.text(0)) : std::nullopt;
}

void set(ChatStore &store, const QString &key, const QString &value)
{
    SyncStatePatch row;
    row.key = key;
    row.value = value;
    const int rows = store.writer().upsert(TableColumns::layoutOf<SyncStateTable>(),
                                           TableColumns::present<SyncStateTable>(row));
    store.changed(ChatTable::syncState, rows);
}

} // namespace SyncStateRows
