#include "plugins/kiv/dsp/PassiveEqResponse.h"

#include "plugins/kiv/dsp/PassiveEqChannel.h"

#include <cmath>

namespace jx::kiv
{
double passiveEqResponseGain (const PassiveEqChannel& channel, double hz) noexcept
{
    double g = 1.0;
    if (channel.programOn)
        g = channel.programNetwork.responseAt (hz, networkOutputNode) * PassiveEqChannel::programMakeUp * channel.programGain;
    if (channel.midOn)
        g *= channel.midNetwork.responseAt (hz, networkOutputNode) * PassiveEqChannel::midMakeUp * channel.midGain;
    return g;
}

double responseLevelDb (double gain) noexcept
{
    // Written so that NaN fails the test and lands on the floor.
    if (gain > 1.0e-9)
        return 20.0 * std::log10 (gain);
    return 20.0 * std::log10 (1.0e-9);
}
} // namespace jx::kiv
