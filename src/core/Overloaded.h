#pragma once

/// One visitor made of several lambdas, for `std::visit`: each alternative goes to the lambda
/// that takes it best.
template <typename... F> struct Overloaded : F...
{
    using F::operator()...;
};
template <typename... F> Overloaded(F...) -> Overloaded<F...>;
