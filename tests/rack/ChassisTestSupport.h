#pragma once

#include "shell/chassis/ChassisFormat.h"
#include "shell/chassis/ChassisShared.h"

#include <cstring>
#include <string>
#include <unistd.h>

namespace jx::rack::test
{
/** A namespace no other test process uses, so frames never collide between parallel tests. */
inline std::string uniqueNamespace (const char* prefix)
{
    return std::string (prefix) + std::to_string (getpid() % 1000000000);
}

/** Writes a unit into a slot as a unit process would after its claim. */
inline void fakeUnit (ChassisSlot& slot, uint32_t owner, const char* type, int64_t heartbeat,
                      float idleDraw, float levelDraw, float level, float draw = 1.0f, int64_t position = -1)
{
    std::memset (slot.typeName, 0, sizeof (slot.typeName));
    std::strncpy (slot.typeName, type, sizeof (slot.typeName));
    slot.idleDraw = idleDraw;
    slot.levelDraw = levelDraw;
    slot.level = level;
    slot.draw = draw;
    slot.position = position;
    slot.sampleRate = 48000.0;
    slot.heartbeat = heartbeat;
    chassis::store (slot.owner, owner);
}
} // namespace jx::rack::test
