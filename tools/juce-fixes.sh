#!/usr/bin/env bash
# Mends, in the fetched JUCE tree, faults of the framework that our plug-ins cannot work around from
# outside. Each edit names the exact text it replaces and fails the setup when that text is not found
# exactly once, so a JUCE update that moves the code is noticed rather than silently left unmended.
# Running it again on a mended tree changes nothing.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/cmake/deps.lock"
modules="$here/.deps/juce-$JUCE_VERSION/usr/share/juce/modules"

# edit <file> <old text> <new text>
edit() {
  local file=$1 old=$2 new=$3
  python3 - "$file" "$old" "$new" <<'PY'
import sys
path, old, new = sys.argv[1:4]
text = open(path, encoding="utf-8").read()
if text.count(new) == 1 and text.count(old) == 0:
    sys.exit(0)
if text.count(old) != 1:
    sys.exit(f"{path}: expected the text to mend exactly once, found it {text.count(old)} times:\n{old}")
open(path, "w", encoding="utf-8").write(text.replace(old, new))
PY
}

# The Linux web view talks to its helper process through a pipe, each message framed by its length.
# The sender counts characters but writes UTF-8 bytes, and the receiver reads the bytes as ASCII:
# any text beyond ASCII (a choice label such as "1 · 0.3 s") cuts the message short, the rest of it
# is taken for the next frame, and from then on the page answers no scripts.
browser="$modules/juce_gui_extra/native/juce_WebBrowserComponent_linux.cpp"
edit "$browser" \
  'auto jsonLength = static_cast<size_t> (json.length());' \
  'auto jsonLength = json.getNumBytesAsUTF8();'
edit "$browser" \
  'parseJSON (String (buffer.getData(), bufferLength.len));' \
  'parseJSON (String::fromUTF8 (buffer.getData(), (int) bufferLength.len));'
