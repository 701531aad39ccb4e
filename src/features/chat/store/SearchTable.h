#pragma once

#include "features/chat/domain/Column.h"
#include "features/chat/store/TableColumns.h"

#include <QString>

/// One entry of the message index as it was indexed: the message's text and its attachments'
/// names, folded the way the index compares them ("ё" as "е"; case and accents are the
/// tokenizer's).
struct SearchTextRow
{
    qint64 row = 0;
    QString messageId;
    QString body;
    QString files;

    bool operator==(const SearchTextRow &) const = default;
};

struct SearchTextPatch
{
    Column<qint64> row;
    Column<QString> messageId;
    Column<QString> body;
    Column<QString> files;
};

/// `search_text`: what the full-text index `search_index` holds, one row per message that is
/// stored and not deleted, kept by triggers on the messages and their attachments in the same
/// statement as the rows they follow. `row` is the index's own row number (an alias of the rowid,
/// so it stays put whatever is done to the file); `message_id` is unique.
struct SearchTextTable
{
    using Row = SearchTextRow;
    using Patch = SearchTextPatch;
    using C = TableColumns::Columns<Row, Patch>;
    static constexpr const char *name = "search_text";
    static constexpr const char *key = "row";
    static constexpr auto columns = std::tuple{
        C::integer("row", &Row::row, &Patch::row),
        C::text("message_id", &Row::messageId, &Patch::messageId),
        C::text("body", &Row::body, &Patch::body),
        C::text("files", &Row::files, &Patch::files),
    };
};

/// The full-text index over `search_text` (its external content): the columns `body` and `files`.
struct SearchIndexTable
{
    static constexpr const char *name = "search_index";
};
