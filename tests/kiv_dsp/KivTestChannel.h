#pragma once

#include "plugins/kiv/dsp/PassiveEqChannel.h"
#include "plugins/kiv/dsp/PassiveEqResponse.h"
#include "plugins/kiv/dsp/PassiveEqSettings.h"

#include <memory>

namespace jx::kiv::test
{
/** A channel prepared at a rate with the settings' controls and structure applied, as the
    engine applies them. On the heap: channels are tens of kilobytes. */
inline std::unique_ptr<PassiveEqChannel> makeChannel (const PassiveEqSettings& s, double rate = 48000.0)
{
    auto c = std::make_unique<PassiveEqChannel>();
    c->prepare (rate);
    c->programOn = s.programOn;
    c->midOn = s.midOn;
    c->colorOn = s.colorOn;
    c->setTolerances (s.unit, s.pairDrift);
    c->setServiceMod500 (s.serviceMod500);
    c->setTermination (s.termination);
    c->setFeedback (s.feedback);
    c->setProgramControls (s.lowBoost, s.lowAtten, s.lowFreq, s.highBoost, s.bandwidth, s.highFreq, s.highAtten,
                           s.highAttenFreq);
    c->setMidControls (s.midLowPeak, s.midLowFreq, s.midDip, s.midDipFreq, s.midHighPeak, s.midHighFreq);
    c->core = s.core;
    c->applyCore();
    return c;
}

inline double responseDb (const PassiveEqChannel& c, double hz)
{
    return responseLevelDb (passiveEqResponseGain (c, hz));
}
} // namespace jx::kiv::test
