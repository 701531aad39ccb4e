#pragma once

/// How the program keeps its resident memory near what it really holds. It stays open all day
/// on a point-of-sale computer, beside the till software, so the peaks of start-up and of a
/// long sync must not stay resident.
namespace HeapRelease {

/// Called first thing, before any thread starts: the C library's allocator then keeps few
/// per-thread arenas (each one holds its own free memory back) and hands large blocks straight
/// back to the system when they are freed.
void tuneAllocator();

/// Hands the heap's free pages back to the system now.
void releaseNow();

/// Asks for releaseNow once the current burst of work is over: a second after the last such
/// call. Needs an application object (without one it does nothing).
void releaseSoon();

} // namespace HeapRelease
