#!/usr/bin/env bash
# Installs the server's default files (device icons, the map grid) as the
# package would: into ROOT/pckg/wardex/files, replacing what was there.
# Usage: scripts/install_files.sh ROOT
set -euo pipefail

if (($# != 1)) || [[ -z "$1" ]]; then
  echo "usage: $0 ROOT" >&2
  exit 2
fi
source_dir=$(cd "$(dirname "$0")/../server/files/default" && pwd)
target="$1/pckg/wardex/files"

mkdir -p "$target"
# Copy into a fresh folder beside the target and swap it in, so a running
# server never sees a half-filled folder.
fresh=$(mktemp -d "$target.new.XXXXXX")
cp -R "$source_dir/." "$fresh/"
chmod 755 "$fresh"
old="$target.old.$$"
mv "$target" "$old"
mv "$fresh" "$target"
rm -rf "$old"

# The standard MIB modules, where scripts/setup.sh put them (none: none), in
# the package's own MIB folder beside its files.
mib_source=/usr/local/share/wardex/mibs
mib_target="$1/pckg/wardex/mibs"
mkdir -p "$mib_target"
if compgen -G "$mib_source/*.txt" >/dev/null; then
  cp "$mib_source"/*.txt "$mib_target/"
fi
