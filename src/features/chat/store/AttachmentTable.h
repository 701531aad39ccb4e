/*
 * Describes the attachments table once, at compile time, pairing each SQL column with the member
 * that holds it in a stored row and in a patch. AttachmentRows passes this type to TableColumns to
 * build its selects, collect a patch's present values and read rows back.
 */
#pragma once

#include "features/chat/domain/LocalAttachment.h"
#include "features/chat/store/TableColumns.h"

/// `local_attachments`: the server's attachments of stored messages and the files staged here for
/// outgoing ones.
struct AttachmentTable
{
    using Row = LocalAttachment;
    using Patch = AttachmentPatch;
    using C = TableColumns::Columns<Row, Patch>;
    static constexpr ChatTable table = ChatTable::attachments;
    // AttachmentRows also spells this name, "id" and "message_id" in its own SQL, so a rename must
    // reach both.
    static constexpr const char *name = "local_attachments";
    static constexpr const char *key = "id";
    // Both members of an entry must be the same field: swapping width with height would still
    // compile.
    static constexpr auto columns = std::tuple{
        C::text("id", &Row::id, &Patch::id),
        C::text("message_id", &Row::messageId, &Patch::messageId),
        C::text("upload_id", &Row::uploadId, &Patch::uploadId),
        C::text("name", &Row::name, &Patch::name),
        C::text("mime", &Row::mime, &Patch::mime),
        C::integer("bytes", &Row::bytes, &Patch::bytes),
        C::text("kind", &Row::kind, &Patch::kind),
        C::text("local_path", &Row::localPath, &Patch::localPath),
        C::integer("width", &Row::width, &Patch::width),
        C::integer("height", &Row::height, &Patch::height),
        C::integer("duration", &Row::duration, &Patch::duration),
        C::boolean("has_preview", &Row::hasPreview, &Patch::hasPreview, "0"),
        C::enumeration("status", &Row::status, &Patch::status),
        C::integer("progress", &Row::progress, &Patch::progress, "0"),
    };
};
