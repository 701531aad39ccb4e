#pragma once

#include <QtGlobal>

/// Receives a request body piece by piece instead of having it collected in memory (uploads).
class BodySink
{
public:
    virtual ~BodySink() = default;
    /// Takes the next piece; false stops writing (the rest of the body is then discarded).
    virtual bool write(const char *data, qint64 size) = 0;
    /// The whole announced body arrived.
    virtual void finish() = 0;
    /// The connection ended before the body was complete.
    virtual void abort() = 0;
};
