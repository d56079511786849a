#pragma once

namespace jx::fet
{
/** The four FET models. */
namespace fetModel
{
inline constexpr int fet76 = 0;       // "FET 76"
inline constexpr int crush760 = 1;    // "Crush 760"
inline constexpr int germanium = 2;   // "Germanium"
inline constexpr int precision = 3;   // "Precision"
} // namespace fetModel

/** The output-stage curves. */
namespace fetStage
{
inline constexpr int classA = 0;      // "Class A"
inline constexpr int pushPull = 1;    // "Push-Pull"
inline constexpr int triode = 2;      // "Triode"
} // namespace fetStage

/** One snapshot of the FET controls, copied by value into the engines every block. */
struct FetSettings
{
    int model = fetModel::fet76;
    int stage = fetStage::classA;
    bool rev = false;                  // true = revision "Blue"
    bool r4 = true, r8 = false, r12 = false, r20 = false;
    double ratio = 4.0;                // x:1
    double thresh = -24.0;             // dB
    double attack = 0.2;               // ms
    double release = 300.0;            // ms
    bool atkoff = false;
    bool autorel = false;
    double bias = 0.0;                 // -1..1
    int knee = 3;                      // "Comp Curve" 1..6
    bool dirty = false;
    bool limiter = false;
    bool gateon = false;
    bool gatemode = false;             // true = "Gate 1:20", false = "Expander 1:2"
    double gatethresh = -50.0;         // dB
    double gaterel = 25.0;             // ms
    double schpf = 0.0;                // Hz, 0 = off
    bool scemph = false;
    bool coloron = true;
    double drive = 1.0;
};

/** Replaces non-finite numbers by their defaults and clamps model and stage into range,
    so settings that arrive from a host, a preset or shared memory can never poison a circuit. */
[[nodiscard]] FetSettings sanitizeFetSettings (const FetSettings& settings) noexcept;

/** The settings the selected model actually runs with (stepped and clamped controls). */
[[nodiscard]] FetSettings snapFetSettings (const FetSettings& settings) noexcept;

/** Detector gain and threshold factor of the "FET 76" ratio-button resistor network. */
struct RatioNetwork
{
    double detectorGain = 0.0;
    double thresholdFactor = 0.0;
    bool any = false;   // false when no button is pressed
};

[[nodiscard]] RatioNetwork ratioButtonNetwork (bool r4, bool r8, bool r12, bool r20) noexcept;

/** Knee width in dB of the "Germanium" model for "Comp Curve" 1..6 (clamped). */
[[nodiscard]] double germaniumKneeDb (int knee) noexcept;
} // namespace jx::fet
