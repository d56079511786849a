#pragma once

#include <array>

namespace jx::strip
{
/** One band of the EQ slot's versatile engine, as its seven parameters give it. */
struct EqSlotBand
{
    bool on = true;
    float freq = 1000.0f;               // Hz
    float gain = 0.0f;                  // dB
    float q = 1.0f;
    int shape = 1;                      // 0 "Off", 1 "Bell", 2 "Low Shelf", 3 "High Shelf", 4 "Notch"
    bool dyn = false;                   // dynamic band
    float thresh = -30.0f;              // dB
};

/**
    A plain snapshot of the EQ slot's parameters, filled by its owner once per block (the names are
    the parameter IDs without a family's band prefix). Choices and integers hold the nearest
    integer of the parameter value, switches whether it is above 0.5. A default record is the
    parameters' defaults.
*/
struct EqSlotControls
{
    int eqmodel = 0;                    // engine: 0 versatile (VZ), 1 passive (Kiv)

    int vzmodel = 0;                    // 0..4
    float vzdrive = 25.0f;              // percent
    bool vzhpon = false;
    float vzhpfreq = 80.0f;             // Hz
    int vzhpslope = 1;                  // 6, 12, 18, 24 dB/oct
    bool vzlpon = false;
    float vzlpfreq = 20000.0f;          // Hz
    int vzlpslope = 1;
    std::array<EqSlotBand, 4> bands {{
        { true, 100.0f, 0.0f, 0.7071f, 2, false, -30.0f },
        { true, 500.0f, 0.0f, 1.0f, 1, false, -30.0f },
        { true, 2000.0f, 0.0f, 1.0f, 1, false, -30.0f },
        { true, 10000.0f, 0.0f, 0.7071f, 3, false, -30.0f },
    }};

    float kivcore = 1.0f;
    float kivdrive = 0.0f;              // dB, 0..24
    bool kivmeq500mod = false;
    int kivterm = 0;                    // 0 "600R Term", 1 "Unterm", 2 "Bridge"
    int kivnfb = 2;                     // feedback choice, 2 = "Cal"
    bool kiveqpin = true;
    float kiveqplowboost = 0.0f;        // 0..10
    float kiveqplowatten = 0.0f;
    int kiveqplowfreq = 2;
    float kiveqphiboost = 0.0f;
    float kiveqpbandwidth = 5.0f;
    int kiveqphifreq = 4;
    float kiveqphiatten = 0.0f;
    int kiveqphiattenfreq = 1;
    bool kivmeqin = true;
    float kivmeqlowpeak = 0.0f;
    int kivmeqlowfreq = 1;
    float kivmeqdip = 0.0f;
    int kivmeqdipfreq = 4;
    float kivmeqhipeak = 0.0f;
    int kivmeqhifreq = 2;

    bool eqin = true;                   // slot switched in
    float cal = 1.0f;                   // drive calibration (linear gain factor)
    int unit = 1;                       // 1..8
    float pair = 0.0f;                  // pair drift 0..1
    float rail = 1.0f;                  // supply-rail factor from the owner (1 = nominal)
    bool quality = true;                // high-quality processing
};
} // namespace jx::strip
