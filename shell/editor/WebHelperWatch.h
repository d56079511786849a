#pragma once

namespace jx
{
/** Inside the framework's web-view helper process (which loads our module again to run the web
    view): ends the helper when the plug-in process that started it dies, and removes the
    temporary executable it was started from. Elsewhere it does nothing. Runs once, when the
    module is loaded; true when this process is such a helper. */
bool watchParentFromWebHelper() noexcept;
} // namespace jx
