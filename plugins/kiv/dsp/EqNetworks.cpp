#include "plugins/kiv/dsp/EqNetworks.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace jx::kiv
{
namespace
{
double ohms (double value) noexcept
{
    return std::max (0.001, value);
}
} // namespace

void tuneInductorCore (CircuitNetwork& network, SaturatingInductor& core, double nominal,
                       double reference, double coreScale, double coreFactor) noexcept
{
    core.nominal = nominal;
    core.perUnit = nominal / core::initialPermeability;
    core.fieldPerAmp = core::fieldScale / std::max (1.0e-6, std::sqrt (reference / nominal) * coreScale * coreFactor);
    core.previousField = core.fieldPerAmp * core.previousCurrent;   // the field stays continuous
    core.inUse = core.inductance();
    network.inductors[(size_t) core.element].value = core.inUse;
}

// ---------------------------------------------------------------------------------------------

void ProgramEqNetwork::buildNetlist() noexcept
{
    nodeCount = 11;
    inputNode = 11;
    outputNode = networkOutputNode;
    clearElements();

    addResistor (11, 1, 1.0);   // R0 source
    addResistor (1, 2, 1.0);    // R1 high-boost pot, upper part
    addResistor (6, 3, 1.0);    // R2 bandwidth
    addResistor (2, 3, 1.0);    // R3 high-boost pot, lower part
    addResistor (3, 7, 1.0);    // R4 attenuation pot, upper part
    addResistor (7, 4, 1.0);    // R5 attenuation pot, lower part
    addResistor (8, 4, 91.0);   // R6
    addResistor (3, 9, 1.0);    // R7 low attenuation
    addResistor (9, 10, 1000.0);   // R8
    addResistor (10, 4, 10000.0);  // R9
    addResistor (4, 0, 1.0);    // R10 low boost

    addCapacitor (2, 5, 1.0e-9);   // C0 resonator
    addCapacitor (7, 8, 1.0e-9);   // C1 attenuation
    addCapacitor (3, 9, 1.0e-9);   // C2 low attenuation
    addCapacitor (4, 0, 1.0e-9);   // C3 low boost
    inductor.element = addInductor (5, 6, 1.0);   // L0 resonator

    for (int pot : { 1, 2, 3, 4, 5, 7, 10 })
        makeAdjustable (pot);
}

double ProgramEqNetwork::nominalInductance() const noexcept
{
    return impedance / (2.0 * std::numbers::pi * highFrequencies[(size_t) highFreq]);
}

void ProgramEqNetwork::updateValues() noexcept
{
    const double fHigh = highFrequencies[(size_t) highFreq];
    const double lowCap = lowCapacitors[(size_t) lowFreq];

    resistors[0].ohms = ohms (sourceResistance);
    resistors[1].ohms = ohms ((1.0 - highBoost) * 12000.0);
    resistors[2].ohms = ohms (390.0 + 3900.0 * bandwidth);
    resistors[3].ohms = ohms (highBoost * 12000.0);
    resistors[4].ohms = ohms ((1.0 - highAtten) * 1000.0);
    resistors[5].ohms = ohms (highAtten * 1000.0);
    resistors[7].ohms = ohms (lowAtten * 110000.0);
    resistors[10].ohms = ohms (lowBoost * 8200.0);

    capacitors[0].value = 1.0 / (2.0 * std::numbers::pi * fHigh * impedance) * capScale;
    capacitors[1].value = attenuationCapacitors[(size_t) highAttenFreq] * capScale;
    capacitors[2].value = lowCap / 30.0 * capScale;
    capacitors[3].value = lowCap * capScale;

    networkRate = rate;
    tuneInductorCore (*this, inductor, nominalInductance(), referenceInductance, coreScale, coreFactor);
}

// ---------------------------------------------------------------------------------------------

void MidEqNetwork::buildNetlist() noexcept
{
    nodeCount = 15;
    inputNode = 1;
    outputNode = networkOutputNode;
    clearElements();

    addResistor (1, 2, 1.0);      // R0 source
    addResistor (2, 0, 620.0);    // R1
    addResistor (2, 3, 1.0);      // R2 low-peak pot, upper part
    addResistor (3, 4, 1.0);      // R3 low-peak pot, lower part
    addResistor (11, 13, 1.0);    // R4 low-peak winding
    addResistor (4, 0, 1000.0);   // R5
    addResistor (4, 5, 510.0);    // R6
    addResistor (5, 6, 1.0);      // R7 dip pot, upper part
    addResistor (6, 0, 1.0);      // R8 dip pot, lower part
    addResistor (6, 7, 270.0);    // R9
    addResistor (8, 14, 1.0);     // R10 dip winding
    addResistor (5, 9, 1.0);      // R11 high-peak pot, upper part
    addResistor (9, 10, 1.0);     // R12 high-peak pot, lower part
    addResistor (12, 15, 1.0);    // R13 high-peak winding
    addResistor (10, 0, 5100.0);  // R14

    addCapacitor (13, 4, 1.0e-9);    // C0 low peak
    addCapacitor (14, 0, 1.0e-9);    // C1 dip
    addCapacitor (15, 10, 1.0e-9);   // C2 high peak
    cores[0].element = addInductor (3, 11, 1.0);   // L0 low peak
    cores[1].element = addInductor (7, 8, 1.0);    // L1 dip
    cores[2].element = addInductor (9, 12, 1.0);   // L2 high peak

    for (int pot : { 2, 3, 7, 8, 11, 12 })
        makeAdjustable (pot);
}

double MidEqNetwork::nominalInductance (int index) const noexcept
{
    switch (index)
    {
        case 0:  return lowBranches[(size_t) lowFreq].inductance;
        case 1:  return dipBranches[(size_t) dipFreq].inductance;
        default: return highBranches[(size_t) highFreq].inductance;
    }
}

void MidEqNetwork::updateValues() noexcept
{
    const auto& low = lowBranches[(size_t) lowFreq];
    const auto& dipBranch = dipBranches[(size_t) dipFreq];
    const auto& high = highBranches[(size_t) highFreq];

    resistors[0].ohms = ohms (sourceResistance);
    resistors[2].ohms = ohms ((1.0 - lowPeak) * 2500.0);
    resistors[3].ohms = ohms (lowPeak * 2500.0);
    resistors[4].ohms = ohms (low.windingResistance);
    resistors[7].ohms = ohms ((1.0 - dip) * 2500.0);
    resistors[8].ohms = ohms (dip * 2500.0);
    resistors[10].ohms = ohms (dipBranch.windingResistance);
    resistors[11].ohms = ohms ((1.0 - highPeak) * 10000.0);
    resistors[12].ohms = ohms (highPeak * 10000.0);
    resistors[13].ohms = ohms (high.windingResistance);

    const double lowCap = serviceMod500 && lowFreq == servicePosition ? serviceCapacitor : low.capacitance;
    capacitors[0].value = lowCap * capScale;
    capacitors[1].value = dipBranch.capacitance * capScale;
    capacitors[2].value = high.capacitance * capScale;

    networkRate = rate;
    for (int i = 0; i < 3; ++i)
        tuneInductorCore (*this, cores[(size_t) i], nominalInductance (i), referenceInductances[(size_t) i],
                          coreScale, coreFactor);
}
} // namespace jx::kiv
