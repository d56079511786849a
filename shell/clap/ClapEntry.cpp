// The module's exported entry: one factory with one plug-in, described by the deliverable's identity.

#include "ClapAdapter.h"
#include "ClapIdentity.h"

#include <cstring>

namespace jx::clap
{
void fillClapPluginStruct (clap_plugin&, ClapAdapter&, const clap_plugin_descriptor*);

namespace
{
const clap_plugin_descriptor& descriptor()
{
    // Built on the first call and kept for the module's lifetime: the host and the plug-in structs
    // hold pointers to it, so it must not move.
    static const clap_plugin_descriptor d = []
    {
        const auto& identity = pluginIdentity();
        clap_plugin_descriptor result {};
        result.clap_version = CLAP_VERSION;
        result.id = identity.id;
        result.name = identity.name;
        result.vendor = identity.vendor;
        result.url = "";
        result.manual_url = "";
        result.support_url = "";
        result.version = identity.version;
        result.description = identity.name;
        result.features = identity.features;
        return result;
    }();
    return d;
}

const clap_plugin_factory factory {
    [] (const clap_plugin_factory*) -> uint32_t { return 1; },
    [] (const clap_plugin_factory*, uint32_t index) -> const clap_plugin_descriptor*
    {
        return index == 0 ? &descriptor() : nullptr;
    },
    [] (const clap_plugin_factory*, const clap_host* host, const char* pluginId) -> const clap_plugin*
    {
        // Everything that can be refused is checked before an instance is built. The id must match
        // exactly, and a null id must not reach strcmp.
        if (host == nullptr || pluginId == nullptr || std::strcmp (pluginId, descriptor().id) != 0
            || ! clap_version_is_compatible (host->clap_version))
            return nullptr;

        // The caller is C code, so no exception may leave this function; a failed construction is
        // reported as null.
        try
        {
            // Ownership passes to the host with the returned struct. The adapter is deleted in the
            // struct's destroy function, set in fillClapPluginStruct().
            return (new ClapAdapter (host, &descriptor()))->plugin();
        }
        catch (...)
        {
            return nullptr;
        }
    }
};
} // namespace
} // namespace jx::clap

// The host looks this symbol up by name, which takes C linkage and default visibility.
extern "C" __attribute__ ((visibility ("default"))) const clap_plugin_entry clap_entry {
    CLAP_VERSION,
    // The framework starts with the first instance, not at load time.
    [] (const char*) -> bool { return true; },
    [] {},
    [] (const char* factoryId) -> const void*
    {
        // Hosts may ask for other factory types; null tells them that this module has none.
        return factoryId != nullptr && std::strcmp (factoryId, CLAP_PLUGIN_FACTORY_ID) == 0 ? &jx::clap::factory : nullptr;
    }
};
