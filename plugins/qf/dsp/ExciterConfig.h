#pragma once

namespace jx::qf
{
/** The exciter's controls as one channel sees them, in plain units; the processor fills it once
    per block and the channel clamps every field before use. */
struct ExciterConfig
{
    double hftune = 3000.0;     // sideband high-pass corner, Hz
    double harm = 0.25;         // generator drive, 0..1
    double mix = 0.2;           // sideband amount, 0..1
    double lftune = 80.0;       // girth low-pass corner, Hz
    double girth = 0.0;         // girth amount, 0..1
    double overhang = 90.0;     // girth release, ms
    bool coloron = true;        // generator in the sideband
    double cal = 1.0;           // internal drive level
    int unit = 1;               // unit of a matched set, 1..8
    double pair = 0.0;          // right channel's drift toward the partner unit, 0..1
    double rail = 1.0;          // rail factor from the chassis supply
};
} // namespace jx::qf
