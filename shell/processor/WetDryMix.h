#pragma once

// The dry/wet mix is framework-free (shell/dsp); processors hand it the framework's buffers.
#include "shell/dsp/WetDryMix.h"
