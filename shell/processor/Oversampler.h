#pragma once

// The oversampler is framework-free (shell/dsp); processors hand it the framework's audio blocks.
#include "shell/dsp/Oversampler.h"

#include <juce_dsp/juce_dsp.h>
