#pragma once

#include "plugins/kiv/dsp/CircuitNetwork.h"
#include "plugins/kiv/dsp/MagneticCore.h"

#include <array>

namespace jx::kiv
{
/** The node both passive networks deliver their output at. */
inline constexpr int networkOutputNode = 10;

/**
    The passive program equaliser: low boost and attenuation on one frequency selector, a
    resonant high boost with bandwidth and a high-shelf attenuation. Pots are resistors split at
    their wipers, selectors pick capacitors, and the high-boost inductor saturates through its
    core.
*/
class ProgramEqNetwork : public CircuitNetwork
{
public:
    static constexpr std::array<double, 7> highFrequencies { 3000.0, 4000.0, 5000.0, 8000.0, 10000.0, 12000.0, 16000.0 };
    static constexpr std::array<double, 4> lowCapacitors { 2.2e-6, 1.1e-6, 5.6e-7, 3.3e-7 };        // 20, 30, 60, 100 Hz
    static constexpr std::array<double, 3> attenuationCapacitors { 2.7e-7, 1.35e-7, 6.8e-8 };   // 5, 10, 20 kHz
    static constexpr double impedance = 3464.1016;   // scales the high-boost resonator
    static constexpr double referenceInductance = 0.18377629767084785;   // the resonator at 3 kHz
    static constexpr double coreFactor = 0.5;

    // Stored controls: pots 0..1, selectors as indices.
    double lowBoost = 0.0, lowAtten = 0.0;
    int lowFreq = 3;
    double highBoost = 0.0, bandwidth = 0.0;
    int highFreq = 6;
    double highAtten = 0.0;
    int highAttenFreq = 2;

    double networkRate = 96000.0;
    double coreScale = 1.0;
    double sourceResistance = 0.0;
    double capScale = 1.0;
    SaturatingInductor inductor;

    /** Node layout and elements with provisional values; updateValues must follow. */
    void buildNetlist() noexcept;

    /** Every variable element from the stored controls, source, scales and core. Values only:
        the caller builds the matrix. */
    void updateValues() noexcept;

    [[nodiscard]] double nominalInductance() const noexcept;
};

/**
    The passive mid-range equaliser: a low peak, a dip and a high peak, each a series L-R-C
    branch on its own selector, each inductor saturating through its own core.
*/
class MidEqNetwork : public CircuitNetwork
{
public:
    struct Branch
    {
        double inductance, windingResistance, capacitance;
    };

    static constexpr std::array<Branch, 5> lowBranches {
        Branch { 0.52, 29.6, 1e-6 }, { 0.42, 26.2, 4.7e-7 }, { 0.28, 21.5, 1.5e-7 }, { 0.28, 21.5, 1.5e-7 }, { 0.12, 13.6, 2e-7 } };
    static constexpr std::array<Branch, 11> dipBranches {
        Branch { 0.42, 25.9, 1.5e-6 }, { 0.277, 20.8, 1e-6 }, { 0.145, 14.7, 6.8e-7 }, { 0.145, 14.7, 3.3e-7 },
        { 0.108, 12.5, 2.2e-7 }, { 0.061, 9.5, 1.7e-7 }, { 0.061, 9.5, 6.8e-8 }, { 0.061, 9.5, 3e-8 },
        { 0.061, 9.5, 1.6e-8 }, { 0.034, 7.2, 1.5e-8 }, { 0.034, 7.2, 1e-8 } };
    static constexpr std::array<Branch, 5> highBranches {
        Branch { 0.625, 32.4, 1.6e-8 }, { 0.625, 32.4, 8.2e-9 }, { 0.477, 28.2, 3.9e-9 }, { 0.477, 28.2, 2e-9 }, { 0.477, 28.2, 1e-9 } };
    static constexpr double serviceCapacitor = 4.7e-7;   // the modified 500 position's own capacitor
    static constexpr int servicePosition = 2;
    static constexpr std::array<double, 3> referenceInductances { 0.52, 0.42, 0.625 };
    static constexpr double coreFactor = 0.06;

    double lowPeak = 0.0;
    int lowFreq = 0;
    double dip = 0.0;
    int dipFreq = 0;
    double highPeak = 0.0;
    int highFreq = 0;

    double networkRate = 96000.0;
    double coreScale = 1.0;
    double sourceResistance = 600.0;
    double capScale = 1.0;
    bool serviceMod500 = false;
    std::array<SaturatingInductor, 3> cores {};   // low peak, dip, high peak

    void buildNetlist() noexcept;
    void updateValues() noexcept;

    [[nodiscard]] double nominalInductance (int index) const noexcept;
};

/** Sets a core to a nominal inductance and the field scaling of its network, and writes the
    inductance it gives into the network's inductor element. */
void tuneInductorCore (CircuitNetwork& network, SaturatingInductor& core, double nominal,
                       double reference, double coreScale, double coreFactor) noexcept;
} // namespace jx::kiv
