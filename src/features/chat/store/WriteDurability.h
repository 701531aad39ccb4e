#pragma once

/// How far a job's commits are pressed to the disk before the job reports done.
enum class WriteDurability
{
    /// On the disk before the job answers (SQLite's synchronous=FULL): everything the server
    /// does not hold yet, the cashier's messages and staged files first, and every write that
    /// does not say otherwise.
    full,
    /// A copy of what the server already holds, written as a pushed event brought it
    /// (synchronous=NORMAL): committed in order, on the disk with the next full commit or
    /// checkpoint. A power cut can take only the newest of these commits, never one written
    /// before a full commit that survived; and since no cursor moves past a row but in the same
    /// commit or a later one, what is lost is fetched again by the next sync.
    serverCopy,
};
