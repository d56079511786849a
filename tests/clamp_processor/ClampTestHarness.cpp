/*
 * Registers the shared framework environment with GoogleTest before the tests run.
 */
#include "tests/support/FrameworkEnvironment.h"

namespace jx::test
{
namespace
{
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment (new FrameworkEnvironment ("cl"));
} // namespace
} // namespace jx::test
