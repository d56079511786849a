#pragma once

#include "DispersionChains.h"
#include "Spring.h"

#include <array>

namespace jx::echo
{
/** The tank's controls; each is held to its range on entry, a non-finite one replaced by its default. */
struct SpringTankSettings
{
    float decaySeconds = 1.6f;
    float size = 0.5f;
    float dampingHz = 6500.0f;
    float chirpHz = 4200.0f;
    float dispersion = 0.7f;
    float coupling = 0.35f;
    float drive = 1.0f;
    float modulation = 0.25f;
    float width = 0.7f;
};

/** Both outputs of a stereo stage for one sample. */
struct StereoSample
{
    double left = 0.0, right = 0.0;
};

/**
    The three-spring reverb: a soft input stage, three springs driven from a left/right mix, and a
    mid/side stage that spreads them back to stereo. Silent until prepared. A spring whose loop
    goes non-finite is cleared on the spot while the others ring on.
*/
class SpringTank
{
public:
    static constexpr std::uint32_t defaultSeed = fourCharacters ("JXSP");

    void prepare (double sampleRate, std::uint32_t seed);
    void setSettings (const SpringTankSettings& settings) noexcept;
    StereoSample process (double left, double right) noexcept;
    void reset() noexcept;

    /** The output's running RMS (8 Hz), for the owner's keep-running test. */
    double energy() const noexcept { return outputEnergy; }

    const SpringTankSettings& settings() const noexcept { return current; }
    const Spring& spring (int i) const noexcept { return springs[(size_t) i]; }
    Spring& spring (int i) noexcept { return springs[(size_t) i]; }

    /** How the allpass chains and the input's log cosh are computed (see `SpringPath`): the
        fastest this processor runs, from construction on; a path it does not run gives the
        baseline. */
    void setPath (SpringPath wanted) noexcept { springPath = runnableSpringPath (wanted); }
    SpringPath pathInUse() const noexcept { return springPath; }

    /** Non-finite inputs, faulted springs and broken outputs since the last reset (diagnostic). */
    std::uint64_t faults() const noexcept { return faultCount; }

private:
    void configure (bool snap) noexcept;

    /** One sample on the baseline path (`lanes` false) or the AVX2 one. */
    template <bool lanes>
    [[gnu::always_inline]] StereoSample run (double left, double right) noexcept;
    JX_ECHO_LANES_TARGET StereoSample runInLanes (double left, double right) noexcept;

    SpringTankSettings current;
    double outputEnergy = 0.0;
    std::array<Spring, Spring::count> springs;

    enum { dispersionAB, dispersionC, damping, drive, coupling, depth, width, crossCoupling, smootherCount };
    std::array<Smoother, smootherCount> smoothers;

    double lowL = 0.0, lowR = 0.0, highL = 0.0, highR = 0.0, lastL = 0.0, lastR = 0.0;
    double logL = 0.0, logR = 0.0, driveL = -1.0, driveR = -1.0;   // log cosh of the last input, and its drive
    double dcL = 0.0, dcR = 0.0, energyState = 0.0;
    double rate = 48000.0;
    double c40 = 0.0, cInput = 0.0, cDc = 0.0, cEnergy = 0.0;
    std::uint64_t faultCount = 0;
    std::uint32_t seed = defaultSeed;
    SpringPath springPath = fastestSpringPath();
    bool prepared = false;
};
} // namespace jx::echo
