#pragma once

#include "CurveTransferProbe.h"
#include "shell/editor/SharedNatives.h"

namespace jx::ostrel
{
/** The six shared natives, with getUiState also asking for a fresh transfer curve: a page that
    loads or reloads gets its curve without any parameter change. */
std::vector<NamedNative> makeCurveNatives (const EditorContext& context, CurveTransferProbe& probe);
} // namespace jx::ostrel
