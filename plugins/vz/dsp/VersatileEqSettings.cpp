/*
 * Tells changes of structure, such as a switch, type or slope, from changes of value alone.
 */
#include "plugins/vz/dsp/VersatileEqSettings.h"

namespace jx::vz
{
namespace
{
bool sameStructure (const VersatileEqBand& a, const VersatileEqBand& b) noexcept
{
    // Frequency, gain and Q are left out: moving a band from 1 to 2 kHz keeps its structure.
    return a.on == b.on && a.type == b.type && a.slope == b.slope && a.dynamic == b.dynamic;
}
} // namespace

bool VersatileEqSettings::differsStructurally (const VersatileEqSettings& o) const noexcept
{
    // The line stage counts only when it turns on or off.
    if (model != o.model || eqIn != o.eqIn || unit != o.unit || listen != o.listen
        || lineStageActive() != o.lineStageActive())
        return true;
    if (! sameStructure (highPass, o.highPass) || ! sameStructure (lowPass, o.lowPass))
        return true;
    for (int i = 0; i < 4; ++i)
        if (! sameStructure (bands[(size_t) i], o.bands[(size_t) i]))
            return true;
    return false;
}
} // namespace jx::vz
