#pragma once

#include <functional>

namespace jx
{
/** a == b, for the places that mean exact equality of floating-point values: a target that has
    not moved, a field that did not change, a sum that only a non-finite term keeps from zero.
    NaN equals nothing, as with ==, and the code is the same as ==; written out, it says that no
    tolerance was forgotten. */
template <typename T>
[[nodiscard]] constexpr bool exactlyEqual (T a, T b) noexcept
{
    return std::equal_to<T> {} (a, b);
}
} // namespace jx
