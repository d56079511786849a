#!/usr/bin/env bash
# Fetches the pinned JUCE 8 module sources from Debian's trixie suite into .deps/ (ignored by git),
# without touching the system's apt configuration. The archive address is read from this machine's
# own apt sources. Debian 12's juceaide (package juce-modules-source 7.0.5) serves the build helpers,
# because the trixie tools need a newer glibc.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/cmake/deps.lock"
deps="$here/.deps"
dest="$deps/juce-$JUCE_VERSION"
[ -f "$dest/.complete" ] && exit 0

archive_uri() {
  local uri=""
  if compgen -G "/etc/apt/sources.list.d/*.sources" >/dev/null; then
    uri=$(awk '/^URIs:/ {for (i = 2; i <= NF; i++) print $i}' /etc/apt/sources.list.d/*.sources \
            | grep -v -- '-security' | grep '/debian/\?$' | head -n1 || true)
  fi
  if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
    uri=$(awk '$1 == "deb" && $0 !~ /security/ {for (i = 2; i <= NF; i++) if ($i ~ /^(https?|file):/) {print $i; exit}}' \
            /etc/apt/sources.list | head -n1 || true)
  fi
  [ -n "$uri" ] || { echo "no Debian archive found in the apt sources" >&2; exit 1; }
  echo "${uri%/}"
}

work="$deps/apt-trixie"
rm -rf "$work"; mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/etc" "$work/debs"
echo "Types: deb
URIs: $(archive_uri)
Suites: trixie
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" > "$work/etc/trixie.sources"
touch "$work/etc/empty.list"
aptopts=(-o Dir::Etc::SourceList="$work/etc/empty.list" -o Dir::Etc::SourceParts="$work/etc"
         -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache"
         -o Dir::State::Status=/dev/null -o APT::Architecture=amd64 -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
apt-get "${aptopts[@]}" update -qq
( cd "$work/debs" && apt-get "${aptopts[@]}" download \
    "juce-modules-source=$JUCE_DEB_VERSION" "juce-modules-source-data=$JUCE_DEB_VERSION" )

verify() {
  local file=$1 want=$2 got
  got=$(sha256sum "$file" | cut -d' ' -f1)
  [ "$got" = "$want" ] || { echo "checksum mismatch for $file: $got" >&2; exit 1; }
}
verify "$work/debs/juce-modules-source_${JUCE_DEB_VERSION/:/%3a}_amd64.deb" "$JUCE_SOURCE_SHA256"
verify "$work/debs/juce-modules-source-data_${JUCE_DEB_VERSION/:/%3a}_all.deb" "$JUCE_DATA_SHA256"

rm -rf "$dest"; mkdir -p "$dest"
for deb in "$work"/debs/*.deb; do dpkg -x "$deb" "$dest"; done

# Point the package's CMake files at the extracted tree; juceaide stays Debian 12's own.
cfg="$dest/usr/lib/x86_64-linux-gnu/cmake/JUCE-$JUCE_VERSION"
sed -i -e "s#/usr/share/juce#$dest/usr/share/juce#g" \
       -e "s#/usr/lib/x86_64-linux-gnu/cmake/JUCE-$JUCE_VERSION#$cfg#g" \
       -e "s#/usr/lib/x86_64-linux-gnu/juce/juce_\(vst3\|lv2\)_helper#$dest/usr/lib/x86_64-linux-gnu/juce/juce_\1_helper#g" \
       "$cfg"/*.cmake
[ -x /usr/lib/x86_64-linux-gnu/juce/juceaide ] || { echo "juceaide missing: install juce-modules-source" >&2; exit 1; }
touch "$dest/.complete"
rm -rf "$work"
