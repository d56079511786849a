#pragma once

#include "plugins/fet/dsp/FetEngine.h"
#include "plugins/mu/dsp/MuEngine.h"
#include "plugins/opto/dsp/OptoEngine.h"
#include "plugins/strip/dsp/WrappedSlotEngine.h"

namespace jx::strip
{
/** What each standalone engine is told for a compressor slot's controls. */
[[nodiscard]] opto::OptoEngineSettings optoSettingsFor (const CompSlotControls& controls) noexcept;
[[nodiscard]] mu::MuEngineSettings muSettingsFor (const CompSlotControls& controls) noexcept;
[[nodiscard]] fet::FetEngineSettings fetSettingsFor (const CompSlotControls& controls) noexcept;

/** The slot's optical engine (0): the optical unit's two crossfaded model slots with their
    oversampled colour stages, linked, fully wet, no autogain. */
using OptoSlotEngine = WrappedSlotEngine<opto::OptoEngine, optoSettingsFor>;

/** The slot's variable-mu engine (1): the variable-mu unit's two crossfaded sets of tube stages,
    Linked, at twice the rate below 88.2 kHz. */
using MuSlotEngine = WrappedSlotEngine<mu::MuEngine, muSettingsFor>;

/** The slot's FET engine (2): the FET unit's stereo engine with its link, colour always on, at
    twice the rate below 88.2 kHz. */
using FetSlotEngine = WrappedSlotEngine<fet::FetEngine, fetSettingsFor>;

static_assert (EngineContract<OptoSlotEngine> && EngineContract<MuSlotEngine> && EngineContract<FetSlotEngine>);
} // namespace jx::strip
