#pragma once

namespace jx::strip
{
/**
    A plain snapshot of one compressor slot's parameters, filled by its owner once per block (the
    names are the parameter IDs without a slot prefix). Choices and integers hold the nearest
    integer of the parameter value, switches whether it is above 0.5. A default record is the
    parameters' defaults.
*/
struct CompSlotControls
{
    int model = 0;                      // engine: 0 Opto, 1 Mu, 2 FET, 3 VCA

    float optopeakreduction = 50.0f;    // 0..100
    float optogain = 0.0f;              // dB
    int optomode = 0;                   // 0 Compress, 1 Limit
    int optomodel = 0;                  // make-up stage: 0 tube, 1 class AB
    float optoattack = 1.0f;
    float optorelease = 1.0f;
    float optotail = 1.0f;
    float optotilt = 0.0f;              // side-chain tilt, dB
    float optothd = 25.0f;              // 0..100
    float optoiron = 50.0f;             // 0..100

    int mutimeconst = 1;                // 0..5
    int muschpf = 0;                    // side-chain high-pass choice 0..3
    int mumode = 0;                     // 0 Mastering, 1 Broadcast
    float mubias = 0.0f;
    float muiron = 1.0f;

    int fetmodel = 0;                   // 0..3
    int fetrev = 0;                     // 1 selects the alternate revision
    int fetstage = 0;                   // output stage 0..2
    bool fetr4 = true;
    bool fetr8 = false;
    bool fetr12 = false;
    bool fetr20 = false;
    float fetratio = 4.0f;
    float fetthresh = -24.0f;           // dB
    float fetattack = 0.2f;             // ms
    bool fetatkoff = false;
    float fetrelease = 300.0f;          // ms
    bool fetautorel = false;
    float fetbias = 0.0f;
    int fetknee = 3;                    // 1..6
    bool fetdirty = false;
    bool fetlimiter = false;
    bool fetgateon = false;
    int fetgatemode = 0;                // 1 selects the alternate gate mode
    float fetgatethresh = -50.0f;       // dB
    float fetgaterel = 25.0f;           // ms
    float fetschpf = 0.0f;
    bool fetscemph = false;
    float fetlink = 100.0f;             // percent
    float fetdrive = 1.0f;

    int vcamodel = 0;                   // 0 "Console Bus", 1 "RMS Punch"
    float vcathresh = -18.0f;           // dB
    float vcaratio = 4.0f;
    int vcaattack = 4;                  // choice 0..5
    int vcarelease = 4;                 // choice 0..4, 4 = "Auto"
    float vcamakeup = 0.0f;             // dB
    int vcaschpf = 0;                   // choice 0..3
    int vcaknee = 1;                    // 0 "Hard", 1 "Over Easy"
    int vcacell = 1;                    // 0 "Early Can", 1 "Modern IC"
    float vcafeedthrough = 1.0f;
    float vcasymmetry = 0.0f;

    bool in = true;                     // slot switched in
    float cal = 1.0f;                   // drive calibration (linear gain factor)
    int unit = 1;                       // 1..8
    float pair = 0.0f;                  // pair drift 0..1
    float rail = 1.0f;                  // supply-rail factor from the owner (1 = nominal)
    bool quality = true;                // high-quality processing
};
} // namespace jx::strip
