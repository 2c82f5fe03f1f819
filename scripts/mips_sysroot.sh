#!/usr/bin/env bash
# Builds the device's library tree for the mipsel cross build: the target's
# Debian libraries (and what they need), unpacked with dpkg -x into DIR.
# The packages are pinned in scripts/mips_sysroot.pins, each by its file in
# the archive's pool and that file's sha256, so that every build and every CI
# run links the same libraries: each file is fetched from snapshot.debian.org
# (which keeps every version for good), or, when that fails, from the same
# pool path on deb.debian.org, and a digest that differs stops the build.
# Nothing on the machine changes (a multi-arch install would have to match
# the versions of the installed x86 libraries, which the archive's mipsel
# builds do not always do).
#
# --pin rewrites the pins from the archive's current versions: apt resolves
# the wanted packages for mipsel with package lists kept in a state folder of
# its own, so the machine's apt configuration stays as it is.
# Usage: mips_sysroot.sh DIR | mips_sysroot.sh --pin
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
pins="$here/mips_sysroot.pins"
# The libraries the programs and the tests link, as Debian names them.
wanted=(
  libsqlite3-dev zlib1g-dev libssl-dev libexpat1-dev libc-ares-dev
  libcurl4-openssl-dev libsnmp-dev libmicrohttpd-dev libgtest-dev libgmock-dev
)
# Dependencies of those that bring programs, not libraries: never linked,
# never unpacked.
skipped='^(perl|perl-base|perl-modules-.*|libperl.*|usrmerge|dpkg|tar|procps|init-system-helpers|libfile-find-rule-perl|libtext-glob-perl|libnumber-compare-perl|pci\.ids|mysql-common|mariadb-common)(:mipsel)?$'

pin() {
  local names
  apt_state=$(mktemp -d)
  trap 'rm -rf "$apt_state"' EXIT
  local state=$apt_state
  mkdir -p "$state/lists/partial" "$state/cache/archives/partial"
  touch "$state/status"
  local apt_opts=(
    -o APT::Architecture=mipsel -o APT::Architectures::=mipsel
    -o "Dir::State::Lists=$state/lists" -o "Dir::Cache=$state/cache"
    -o "Dir::State::status=$state/status" -o Debug::NoLocking=1
  )
  echo "mips sysroot: reading the archive's mipsel package lists"
  apt-get "${apt_opts[@]}" -qq update
  # "Inst NAME (VERSION SOURCE [ARCH])": architecture-independent packages
  # are named plainly, the others as NAME:mipsel.
  mapfile -t names < <(apt-get "${apt_opts[@]}" install -s --no-install-recommends "${wanted[@]}" |
    awk '/^Inst /{arch=$NF; gsub(/[\[\])]/, "", arch); print $2 (arch == "all" ? "" : ":mipsel")}' |
    grep -Ev "$skipped")
  {
    echo "# The target's Debian packages the mipsel sysroot is unpacked from (scripts/mips_sysroot.sh):"
    echo "# \"snapshot ARCHIVE TIME\" names the snapshot.debian.org run to fetch from, then one"
    echo "# line a package: its archive, its file in the pool, the file's sha256."
    echo "# Written by \`bash scripts/mips_sysroot.sh --pin\` from the archive's versions of the day."
    # A day after the newest of the archive's lists read here: snapshot.debian.org
    # serves the last run before that time, which holds these versions (a
    # stable release keeps a version it replaced in its pool until the next
    # point release).
    local archive lists newest
    for archive in debian debian-security; do
      lists=("$state/lists/"*"_${archive}_dists_"*InRelease)
      [[ -e "${lists[0]}" ]] || continue
      newest=$(sed -n 's/^Date: //p' "${lists[@]}" | while read -r d; do date -u -d "$d" +%s; done | sort -n | tail -n 1)
      echo "snapshot $archive $(date -u -d "@$((newest + 86400))" +%Y%m%dT%H%M%SZ)"
    done
    # "'URL' FILE SIZE SHA256:DIGEST"; the URL's path is ARCHIVE/pool/...,
    # its "+", ":" and "~" escaped.
    apt-get "${apt_opts[@]}" download --print-uris "${names[@]}" |
      sed -n "s|^'[a-z]*://[^/]*/\(.*/\)\{0,1\}\([^/]*\)/\(pool/[^']*\)' [^ ]* [0-9]* SHA256:\([0-9a-f]*\)$|\2 \3 \4|p" |
      sed 's/%2[bB]/+/g; s/%3[aA]/:/g; s/%7[eE]/~/g' | sort -k2
  } >"$pins.new"
  mv "$pins.new" "$pins"
  echo "mips sysroot: ${#names[@]} packages pinned in $pins"
}

if [[ "${1:-}" == --pin ]]; then
  pin
  exit 0
fi

dir=${1:?usage: mips_sysroot.sh DIR | mips_sysroot.sh --pin}
stamp="$dir/.complete"
# The tree is made again whenever the pins change.
pinned=$(sha256sum "$pins" | cut -d' ' -f1)
if [[ -f "$stamp" && "$(cat "$stamp")" == "$pinned" ]]; then
  exit 0
fi

declare -A snapshot
debs=()
while read -r archive path digest; do
  case "$archive" in
  "#"* | "") ;;
  snapshot) snapshot[$path]=$digest ;;
  *) debs+=("$archive $path $digest") ;;
  esac
done <"$pins"

state="$dir.fetch"
rm -rf "$dir" "$state"
mkdir -p "$state" "$dir"
# snapshot.debian.org first; once it cannot be reached, deb.debian.org alone.
use_snapshot=1
fetch() {
  local archive=$1 path=$2 digest=$3 out url status got
  out="$state/$(basename "$path")"
  # A "+" in a URL's path may be read as a blank: escaped.
  local escaped=${path//+/%2B}
  local urls=("http://deb.debian.org/$archive/$escaped")
  if ((use_snapshot)) && [[ -n "${snapshot[$archive]:-}" ]]; then
    urls=("https://snapshot.debian.org/archive/$archive/${snapshot[$archive]}/$escaped" "${urls[@]}")
  fi
  for url in "${urls[@]}"; do
    status=0
    curl -fsSL --connect-timeout 20 --retry 3 -o "$out" "$url" 2>"$state/curl.err" || status=$?
    if ((status != 0)); then
      echo "mips sysroot: $url: $(tail -n 1 "$state/curl.err")" >&2
      # Could not resolve, connect or finish: the snapshot service is away.
      if [[ "$url" == https://snapshot.* ]] && ((status == 6 || status == 7 || status == 28)); then
        use_snapshot=0
        echo "mips sysroot: snapshot.debian.org cannot be reached: fetching from deb.debian.org" >&2
      fi
      continue
    fi
    got=$(sha256sum "$out" | cut -d' ' -f1)
    if [[ "$got" != "$digest" ]]; then
      echo "mips sysroot: $url has sha256 $got, not the pinned $digest (scripts/mips_sysroot.pins)" >&2
      exit 1
    fi
    return 0
  done
  echo "mips sysroot: cannot fetch $archive/$path from any source" >&2
  exit 1
}
echo "mips sysroot: fetching ${#debs[@]} pinned packages"
for deb in "${debs[@]}"; do
  # shellcheck disable=SC2086  # archive, path and digest
  fetch $deb
done
for deb in "$state"/*.deb; do
  dpkg -x "$deb" "$dir"
done

# Links that name an absolute path point into the host: turn them into
# links inside the tree, so the linker and the emulator find the target's
# files and never the machine's.
while IFS= read -r link; do
  target=$(readlink "$link")
  [[ "$target" == /* ]] || continue
  ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$dir$target")" "$link"
done < <(find "$dir" -type l)

rm -rf "$state"
echo "$pinned" >"$stamp"
echo "mips sysroot: ready in $dir"
