#pragma once

namespace jx::strip
{
/**
    A plain snapshot of the preamp slot's parameters, filled by its owner once per block (the names
    are the parameter IDs). Choices and integers hold the nearest integer of the parameter value,
    switches whether it is above 0.5. A default record is the parameters' defaults.
*/
struct PreSlotControls
{
    int premodel = 1;                   // preamp law 0..4
    int presource = 1;                  // 0 mic, 1 line
    int prez = 0;                       // input impedance: non-zero selects low impedance
    float pregain = 0.0f;               // dB
    bool prepad = false;                // -20 dB pad
    bool prephase = false;              // polarity flip
    float preiron = 1.0f;               // transformer amount

    bool prein = true;                  // stage switched in
    float cal = 1.0f;                   // drive calibration (linear gain factor)
    int unit = 1;                       // 1..8
    float pair = 0.0f;                  // pair drift 0..1
    float rail = 1.0f;                  // supply-rail factor from the owner (1 = nominal)
    bool quality = true;                // high-quality processing
};
} // namespace jx::strip
