#pragma once

#include "core/AppException.h"

/// A staged file is no longer on disk when its message goes out. The message names the file and
/// is stored as the failed message's reason.
class MissingFileError : public AppException
{
public:
    explicit MissingFileError(const QString &name);
};
