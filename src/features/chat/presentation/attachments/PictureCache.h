#pragma once

#include <QString>

/// Where pictures downloaded from the server are kept for one run, so that scrolling back shows
/// them without another request: "kestrava-help-pictures" under the account's own temporary root
/// (`PrivateFolder`). Nothing in it outlives the run: what an earlier run left (a crash, or
/// "Выйти", which ends the process without clean-up) is removed when the folder is first used, and
/// the folder is emptied again just before "Выйти" ends the process.
namespace PictureCache {

/// The folder, made on first use and then emptied of what earlier runs left; empty when no
/// folder of this account's own can be had.
QString folder();
/// Removes every file in the folder (the folder stays).
void clear();

} // namespace PictureCache
