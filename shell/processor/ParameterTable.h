#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace jx
{
enum class ParamKind : std::uint8_t { floating, boolean, integer, choice };

/**
    One parameter as a plug-in's table declares it. The table is the only place a parameter is
    written down: the layout, the audio thread's handles and the editor's relays all come from it.
    Values are plain (unnormalised); a choice's values are its indices and its labels are one
    string with '|' between them.
*/
struct ParamSpec
{
    std::string_view id;
    std::string_view name;
    ParamKind kind = ParamKind::floating;
    float start = 0.0f, end = 1.0f, interval = 0.0f;
    float centre = 0.0f;             // the value at mid-travel, when `skewed`
    bool skewed = false;
    float defaultValue = 0.0f;
    std::string_view choices {};

    constexpr bool isStepped() const noexcept { return kind != ParamKind::floating; }
};

/** A linear float over [start, end] in steps of `interval` (0: continuous). */
constexpr ParamSpec floatParam (std::string_view id, std::string_view name, float start, float end, float interval,
                                float defaultValue)
{
    return { id, name, ParamKind::floating, start, end, interval, 0.0f, false, defaultValue };
}

/** A float whose knob travel has `centre` at its middle. */
constexpr ParamSpec centredParam (std::string_view id, std::string_view name, float start, float end, float interval,
                                  float centre, float defaultValue)
{
    return { id, name, ParamKind::floating, start, end, interval, centre, true, defaultValue };
}

constexpr ParamSpec boolParam (std::string_view id, std::string_view name, bool defaultValue)
{
    return { id, name, ParamKind::boolean, 0.0f, 1.0f, 1.0f, 0.0f, false, defaultValue ? 1.0f : 0.0f };
}

constexpr ParamSpec intParam (std::string_view id, std::string_view name, int minimum, int maximum, int defaultValue)
{
    return { id, name, ParamKind::integer, (float) minimum, (float) maximum, 1.0f, 0.0f, false, (float) defaultValue };
}

/** `labels` is "First|Second|..."; the default is an index. */
constexpr ParamSpec choiceParam (std::string_view id, std::string_view name, std::string_view labels, int defaultIndex)
{
    int count = 1;
    for (auto c : labels)
        count += c == '|' ? 1 : 0;

    return { id, name, ParamKind::choice, 0.0f, (float) (count - 1), 1.0f, 0.0f, false, (float) defaultIndex, labels };
}

/** The five parameters every unit plug-in declares. */
inline constexpr std::array<ParamSpec, 5> unitParameters {
    boolParam ("power", "Power", true),
    intParam ("unit", "Unit", 1, 8, 1),
    floatParam ("pair", "Pair Drift", 0.0f, 1.0f, 0.0f, 0.0f),
    centredParam ("draw", "Supply Draw", 0.5f, 2.0f, 0.0f, 1.0f, 1.0f),
    intParam ("chassis", "Chassis Frame", 1, 4, 1),
};

/** One of the unit parameters, for a table that lists it where its unit's own order puts it
    (`unitParameter ("power")`); a name that is not a unit parameter does not compile. */
consteval ParamSpec unitParameter (std::string_view id)
{
    for (const auto& spec : unitParameters)
        if (spec.id == id)
            return spec;
    throw "not a unit parameter";
}

/** A parameter's place in its table. Made at compile time by a plug-in's `param ("id")`, so an
    ID that is not in the table does not compile. */
struct ParamKey
{
    std::uint16_t index;
};

using ParameterTable = std::span<const ParamSpec>;

/** The parameter's place in the table, if it has one (also for lookups at run time). */
constexpr std::optional<ParamKey> findParam (ParameterTable table, std::string_view id)
{
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].id == id)
            return ParamKey { (std::uint16_t) i };

    return std::nullopt;
}

/** For a plug-in's `consteval ParamKey param (std::string_view)`: fails to compile for an ID
    that its table does not hold. */
consteval ParamKey requireParam (ParameterTable table, std::string_view id)
{
    const auto key = findParam (table, id);
    if (! key.has_value())
        throw "no parameter with this ID in the table";
    return *key;
}

/** True when every ID appears once (checked at compile time by each plug-in's table). */
constexpr bool hasUniqueIds (ParameterTable table)
{
    for (std::size_t i = 0; i < table.size(); ++i)
        for (std::size_t j = i + 1; j < table.size(); ++j)
            if (table[i].id == table[j].id)
                return false;

    return true;
}

/** True when the table holds every unit parameter exactly as the kit defines it. */
constexpr bool hasUnitParameters (ParameterTable table)
{
    const auto same = [] (float a, float b) { return ! (a < b) && ! (b < a); };

    for (const auto& unit : unitParameters)
    {
        bool found = false;
        for (const auto& spec : table)
            if (spec.id == unit.id)
                found = spec.name == unit.name && spec.kind == unit.kind && same (spec.start, unit.start)
                        && same (spec.end, unit.end) && same (spec.interval, unit.interval)
                        && same (spec.centre, unit.centre) && spec.skewed == unit.skewed
                        && same (spec.defaultValue, unit.defaultValue);
        if (! found)
            return false;
    }
    return true;
}
} // namespace jx
