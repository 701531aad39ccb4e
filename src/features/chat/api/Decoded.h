#pragma once

#include "features/chat/api/ServerDataError.h"

#include <utility>
#include <variant>

/// A part of a server object decoded together with the object, whose failure counts only where
/// the part is used: the ticket of a new message (the message is stored even when its ticket is
/// of the wrong shape) or the message of a change (only read when the store holds it).
template <typename T> class Decoded
{
public:
    Decoded(T value)
        : _value(std::move(value))
    {}
    Decoded(ServerDataError error)
        : _value(std::move(error))
    {}

    /// What `decode` answers, or the `ServerDataError` it raised.
    template <typename F> static Decoded of(F &&decode)
    {
        try {
            return Decoded(std::forward<F>(decode)());
        } catch (const ServerDataError &error) {
            return Decoded(error);
        }
    }

    bool ok() const { return std::holds_alternative<T>(_value); }
    /// The decoded part; raises its failure when it did not decode.
    const T &value() const
    {
        if (const auto *error = std::get_if<ServerDataError>(&_value))
            throw *error;
        return std::get<T>(_value);
    }

private:
    std::variant<T, ServerDataError> _value;
};
