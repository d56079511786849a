#pragma once

#include "editor/WebResources.h"

namespace jx::rack
{
/** The rack front page and the framework's scripts, embedded at build time. */
WebResourceTable rackPage();
} // namespace jx::rack
