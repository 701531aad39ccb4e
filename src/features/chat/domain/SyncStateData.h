#pragma once

#include "features/chat/domain/Column.h"

#include <QString>

/// One row of `sync_state`: a named piece of synchronisation state ("terminal_id",
/// "last_change_seq", "quick_messages").
struct SyncStateData
{
    QString key;
    QString value;

    bool operator==(const SyncStateData &) const = default;
};

/// A partial `sync_state` row for inserts and updates: only present columns are written.
struct SyncStatePatch
{
    Column<QString> key;
    Column<QString> value;

    bool operator==(const SyncStatePatch &) const = default;
};
