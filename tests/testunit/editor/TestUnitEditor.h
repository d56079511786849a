#pragma once

#include "shell/editor/PluginEditor.h"
#include "tests/testunit/processor/TestUnitProcessor.h"

namespace jx::testunit
{
/** A small web editor for the test unit: proves the shell (page, relays, natives, events)
    without any plug-in of the family. Emits `meters` every tick and `transfer` when `output`
    changed (with a non-ASCII `label`). */
class TestUnitEditor : public PluginEditor
{
public:
    explicit TestUnitEditor (TestUnitProcessor& owner);
    ~TestUnitEditor() override;

    static const PresetTable& factoryPresets();

private:
    void timerCallback() override;

    TestUnitProcessor& unit;
    float lastOutput = std::numeric_limits<float>::quiet_NaN();
};
} // namespace jx::testunit
