#!/usr/bin/env bash
# The main job: installs what is needed, builds every deliverable, installs the bundles into
# ~/.vst3 and ~/.clap, and renders a test signal through each installed plug-in with jxhost.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${JX_BUILD_DIR:-$here/build}"

bash "$here/tools/setup.sh"
# shellcheck source=tools/ccache-env.sh
. "$here/tools/ccache-env.sh" "$here" "$build"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --parallel "$(bash "$here/tools/jobs.sh")"

mkdir -p "$HOME/.vst3" "$HOME/.clap"
shopt -s nullglob
installed=()
for bundle in "$build"/bundles/*.vst3 "$build"/bundles/*.clap; do
  case "$bundle" in *.vst3) dest="$HOME/.vst3" ;; *) dest="$HOME/.clap" ;; esac
  rm -rf "$dest/$(basename "$bundle")"
  cp -r "$bundle" "$dest/"
  installed+=("$dest/$(basename "$bundle")")
done

out="$build/renders"
mkdir -p "$out"
"$build/tools/jxhost/jxhost" tone "$out/input.wav" >/dev/null
for plugin in "${installed[@]}"; do
  name=$(basename "$plugin")
  "$build/tools/jxhost/jxhost" render "$plugin" "$out/input.wav" "$out/$name.wav"
  echo "rendered $out/$name.wav"
done
