#pragma once

#include "ParameterTable.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace jx
{
/** Text of at most Capacity characters held in the object itself, so tables made at compile time
    can point into it. */
template <std::size_t Capacity>
struct FixedText
{
    std::array<char, Capacity> chars {};
    std::size_t length = 0;

    constexpr std::string_view view() const noexcept { return { chars.data(), length }; }
};

/** a followed by b; text that does not fit does not compile (or throws at run time). */
template <std::size_t Capacity>
constexpr FixedText<Capacity> joinText (std::string_view a, std::string_view b)
{
    if (a.size() + b.size() > Capacity)
        throw "joined text longer than its storage";

    FixedText<Capacity> text;
    for (const char c : a)
        text.chars[text.length++] = c;
    for (const char c : b)
        text.chars[text.length++] = c;
    return text;
}

/**
    The IDs and names of a family of parameters under one prefix ("c1" + "fetmodel", "Slot A " +
    "FET Model"), kept for the life of the program. A table built with prefixedFamily points into
    it, so it must itself be a constant with static storage:

        inline constexpr auto slotATexts = FamilyTexts<51> { compSlotParameters, "c1", "Slot A " };
        inline constexpr auto slotARows = prefixedFamily (compSlotParameters, slotATexts);
*/
template <std::size_t Count, std::size_t IdCapacity = 32, std::size_t NameCapacity = 48>
struct FamilyTexts
{
    std::array<FixedText<IdCapacity>, Count> ids {};
    std::array<FixedText<NameCapacity>, Count> names {};

    constexpr FamilyTexts (const std::array<ParamSpec, Count>& family, std::string_view idPrefix,
                           std::string_view namePrefix)
    {
        for (std::size_t i = 0; i < Count; ++i)
        {
            ids[i] = joinText<IdCapacity> (idPrefix, family[i].id);
            names[i] = joinText<NameCapacity> (namePrefix, family[i].name);
        }
    }
};

/** The family's rows with the prefixed IDs and names of `texts`; everything else as the family has it. */
template <std::size_t Count, std::size_t IdCapacity, std::size_t NameCapacity>
constexpr std::array<ParamSpec, Count> prefixedFamily (const std::array<ParamSpec, Count>& family,
                                                       const FamilyTexts<Count, IdCapacity, NameCapacity>& texts)
{
    auto rows = family;
    for (std::size_t i = 0; i < Count; ++i)
    {
        rows[i].id = texts.ids[i].view();
        rows[i].name = texts.names[i].view();
    }
    return rows;
}

/** The rows of several tables one after the other, in the order given. */
template <std::size_t... Sizes>
constexpr auto joinTables (const std::array<ParamSpec, Sizes>&... parts)
{
    std::array<ParamSpec, (Sizes + ... + 0)> rows {};
    std::size_t next = 0;
    const auto append = [&rows, &next] (const auto& part)
    {
        for (const auto& spec : part)
            rows[next++] = spec;
    };
    (append (parts), ...);
    return rows;
}

/**
    Where a family's rows stand in a plug-in's table under a prefix: the first row's place, the
    others following in the family's order. Its keys come from the family's own order, so reading
    a family member is an index, never a lookup by name.
*/
struct FamilyKeys
{
    std::uint16_t first = 0;

    constexpr ParamKey operator[] (std::uint16_t row) const noexcept { return { (std::uint16_t) (first + row) }; }
};

/** The family's place in `table` when its rows stand there together, in order, each ID the
    prefix followed by the family's ID; otherwise nothing. */
constexpr std::optional<FamilyKeys> findFamily (ParameterTable table, ParameterTable family, std::string_view idPrefix)
{
    if (family.empty())
        return std::nullopt;

    for (std::size_t start = 0; start + family.size() <= table.size(); ++start)
    {
        bool matches = true;
        for (std::size_t i = 0; i < family.size() && matches; ++i)
        {
            const auto id = table[start + i].id;
            matches = id.size() == idPrefix.size() + family[i].id.size() && id.substr (0, idPrefix.size()) == idPrefix
                      && id.substr (idPrefix.size()) == family[i].id;
        }
        if (matches)
            return FamilyKeys { (std::uint16_t) start };
    }
    return std::nullopt;
}

/** A row's place within its family; an ID the family lacks does not compile. */
consteval std::uint16_t familyRow (ParameterTable family, std::string_view id)
{
    return requireParam (family, id).index;
}
} // namespace jx
