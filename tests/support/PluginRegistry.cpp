/*
 * Looks a plug-in up by its registration name; the pointer returned refers into the table that
 * registeredPlugins() hands out.
 */
#include "PluginRegistry.h"

#include <gtest/gtest.h>

namespace jx::test
{
const RegisteredPlugin* findRegisteredPlugin (const std::string& name)
{
    for (const auto& plugin : registeredPlugins())
        if (plugin.name == name)
            return &plugin;

    ADD_FAILURE() << "no registered plug-in named " << name;
    return nullptr;
}
} // namespace jx::test
