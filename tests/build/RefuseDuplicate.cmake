# Run with -DFIELD=<JX_PLUGIN_CODES|JX_PLUGIN_CLAP_IDS|JX_PLUGIN_NAMES>: registers one value for two
# plug-ins, which the build rule must refuse.
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/JxPlugin.cmake")
_jx_refuse_duplicate(${FIELD} identity "Same" first)
_jx_refuse_duplicate(${FIELD} identity "Other" second)
_jx_refuse_duplicate(${FIELD} identity "Same" third)
