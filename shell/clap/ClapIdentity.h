#pragma once

namespace jx::clap
{
/** What a CLAP deliverable tells hosts about itself; each deliverable defines pluginIdentity(). */
struct PluginIdentity
{
    const char* id;
    const char* name;
    const char* vendor;
    const char* version;
    const char* const* features;   // null-terminated
};

const PluginIdentity& pluginIdentity();
} // namespace jx::clap
