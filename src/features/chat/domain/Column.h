#pragma once

#include <optional>
#include <type_traits>
#include <utility>

/// One column of a partial row: absent (the write leaves it alone, or an insert gives it its
/// default) or present with a value. A nullable column is `Column<std::optional<T>>`, so
/// `= std::nullopt` makes it present and NULL, while a default-constructed Column is absent.
template <typename T> class Column
{
public:
    Column() = default;
    template <typename U, typename = std::enable_if_t<std::is_constructible_v<T, U &&>>>
    Column(U &&value)
        : _value(T(std::forward<U>(value)))
    {}

    bool present() const { return _value.has_value(); }
    const T &value() const { return *_value; }
    /// Makes the column absent again.
    void clear() { _value.reset(); }

    bool operator==(const Column &) const = default;

private:
    std::optional<T> _value;
};
