# Sourced by the build scripts: ccache settings that let a tree share cached results with trees
# of other clones (other folders), precompiled headers included. Usage: . ccache-env.sh SRC BUILD
# Only the environment of the build is touched, never the user's ccache configuration.

jx_ccache_source=$(realpath -m "$1")
jx_ccache_build=$(realpath -m "$2")

# Paths under the deepest folder holding both the sources and the tree are hashed relative to
# the tree; "/" would make system headers relative too.
jx_ccache_base=$jx_ccache_source
while [[ "$jx_ccache_build/" != "$jx_ccache_base/"* ]]; do
  jx_ccache_base=$(dirname "$jx_ccache_base")
done
if [[ "$jx_ccache_base" != "/" ]]; then
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$jx_ccache_base}"
fi
# Release builds carry no debug information, so the working folder never shows in the output.
export CCACHE_NOHASHDIR=1
# A unit using a precompiled header is cacheable only with these: the header's file is new in
# every tree, and the framework's build-date macro is not part of what a result depends on.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:+$CCACHE_SLOPPINESS,}pch_defines,time_macros,include_file_mtime,include_file_ctime"
unset jx_ccache_source jx_ccache_build jx_ccache_base
