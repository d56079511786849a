#pragma once

namespace jx
{
/** A processor that can tell whether a state block was applied. setStateInformation has no way
    to say so, and a CLAP host must hear that a preset did not load. */
class StateLoading
{
public:
    virtual ~StateLoading() = default;

    /** Restores the block; false when it was refused and nothing changed. */
    virtual bool loadStateBlock (const void* data, int sizeInBytes) = 0;
};
} // namespace jx
