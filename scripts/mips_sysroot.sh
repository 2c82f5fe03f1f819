#!/usr/bin/env bash
# Builds the device's library tree for the mipsel cross build: the target's
# Debian libraries (and what they need) fetched with apt and unpacked with
# dpkg -x into DIR. Nothing on the machine changes: apt reads and keeps its
# package lists for mipsel in a state folder of its own beside DIR, so the
# machine's apt configuration and installed packages stay as they are (a
# multi-arch install would have to match the versions of the installed x86
# libraries, which the archive's mipsel builds do not always do).
# Usage: mips_sysroot.sh DIR
set -euo pipefail

dir=${1:?usage: mips_sysroot.sh DIR}
stamp="$dir/.complete"
# The libraries the programs and the tests link, as Debian names them.
wanted=(
  libsqlite3-dev zlib1g-dev libssl-dev libexpat1-dev libc-ares-dev
  libcurl4-openssl-dev libsnmp-dev libmicrohttpd-dev libgtest-dev libgmock-dev
)
# Dependencies of those that bring programs, not libraries: never linked,
# never unpacked.
skipped='^(perl|perl-base|perl-modules-.*|libperl.*|usrmerge|dpkg|tar|procps|init-system-helpers|libfile-find-rule-perl|libtext-glob-perl|libnumber-compare-perl|pci\.ids|mysql-common|mariadb-common)(:mipsel)?$'

if [[ -f "$stamp" && "$(cat "$stamp")" == "${wanted[*]}" ]]; then
  exit 0
fi

state="$dir.apt"
rm -rf "$dir" "$state"
mkdir -p "$state/lists/partial" "$state/cache/archives/partial" "$state/debs" "$dir"
touch "$state/status"
apt_opts=(
  -o APT::Architecture=mipsel -o APT::Architectures::=mipsel
  -o "Dir::State::Lists=$state/lists" -o "Dir::Cache=$state/cache"
  -o "Dir::State::status=$state/status" -o Debug::NoLocking=1
)
echo "mips sysroot: reading the archive's mipsel package lists"
apt-get "${apt_opts[@]}" -qq update

# "Inst NAME (VERSION SOURCE [ARCH])": architecture-independent packages
# are fetched by their plain name, the others as NAME:mipsel.
mapfile -t names < <(apt-get "${apt_opts[@]}" install -s --no-install-recommends "${wanted[@]}" |
  awk '/^Inst /{arch=$NF; gsub(/[\[\])]/, "", arch); print $2 (arch == "all" ? "" : ":mipsel")}' |
  grep -Ev "$skipped")
echo "mips sysroot: fetching ${#names[@]} packages"
(cd "$state/debs" && apt-get "${apt_opts[@]}" -qq download "${names[@]}" 2>&1 | grep -v '^W: Download is performed unsandboxed' || true)
for deb in "$state/debs"/*.deb; do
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
echo "${wanted[*]}" >"$stamp"
echo "mips sysroot: ready in $dir"
