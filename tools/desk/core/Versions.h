#pragma once

#include <QString>

/// True when `current` is older than `minimum`: the build part after "+" is dropped, the first
/// three dot-separated parts compare as numbers (a part that is not a number counts as 0).
bool isVersionBelow(const QString &current, const QString &minimum);
