/*
 * Supplies the help text for the command line tool as a single string.
 */
#include "Commands.h"

namespace jx::host
{
juce::String usage()
{
    // The compiler joins these adjacent literals, so each output line needs its own \n. The text
    // is not derived from the parsers: a changed option must be edited here as well as in the
    // command that reads it, and render and state also carry short usage messages of their own.
    return "Runs a JX plug-in (.vst3 bundle or .clap file) without a DAW.\n"
           "\n"
           "usage:\n"
           "  jxhost info <plugin> [--json]\n"
           "      name, vendor, version, format, buses, latency and parameters\n"
           "  jxhost render <plugin> <in.wav> <out.wav> [--rate R] [--block N] [--state file]\n"
           "                [--set id=value ...] [--keep-latency]\n"
           "      renders a mono or stereo WAV file; the output has the input's channels, the\n"
           "      rate R (default: the input's; the input is converted when they differ) and\n"
           "      32-bit float samples. The plug-in's latency is removed unless --keep-latency.\n"
           "  jxhost state <plugin> save <file> [--set id=value ...]\n"
           "  jxhost state <plugin> load <file>\n"
           "      writes or reads a state file (the same file works with both formats) and\n"
           "      prints the parameter values\n"
           "  jxhost tone <out.wav> [--rate R] [--seconds S]\n"
           "      writes a stereo test signal (chord, swell and bursts) to render through plug-ins\n"
           "\n"
           "Values are in the parameter's own units (dB, ratio, on/off); ids as `jxhost info` lists them.\n";
}
} // namespace jx::host
