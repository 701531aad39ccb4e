/*
 * Describes the columns of `sync_state` once, so that the `TableColumns` templates can derive its
 * SQL and conversions from them.
 */
#pragma once

#include "features/chat/domain/SyncStateData.h"
#include "features/chat/store/TableColumns.h"

/// `sync_state`: named pieces of synchronisation state, text to text.
struct SyncStateTable
{
    using Row = SyncStateData;
    using Patch = SyncStatePatch;
    using C = TableColumns::Columns<Row, Patch>;
    // Copied into the layout that `layoutOf` builds for generic writes.
    static constexpr ChatTable table = ChatTable::syncState;
    static constexpr const char *name = "sync_state";
    static constexpr const char *key = "key";
    static constexpr auto columns = std::tuple{
        C::text("key", &Row::key, &Patch::key),
        C::text("value", &Row::value, &Patch::value),
    };
};
