#!/usr/bin/env bash
# Sets up what `make run` serves on the web host: the mount table with the
# kid-control page and the web toolkit's demo, the page's template and, for
# a first look, a scripted kid-control answer for loopback. Files already there are kept, so local
# changes survive the next run.
#   usage: platform/webhost/run_files.sh ZT_ROOT BUILD_DIR
set -euo pipefail

root=${1:?usage: run_files.sh ZT_ROOT BUILD_DIR}
build=${2:?usage: run_files.sh ZT_ROOT BUILD_DIR}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

mkdir -p "$root/etc/webhost" "$root/home/web" "$root/etc/talmord"
# The mount table follows the build: rewritten every run.
cat >"$root/etc/webhost/mounts" <<MOUNTS
/kid-control $build/kidcontrol/libkidcontrol.so
/ovkdemo $build/examples/ovkdemo/libovkdemo.so
MOUNTS
[[ -e $root/home/web/kid-control.html ]] || cp "$source_dir/kidcontrol/files/kid-control.html" "$root/home/web/"
[[ -e $root/etc/talmord/kid-control ]] || printf '127.0.0.1\tname=Guest\tflags=limited\tleft=3600\n' >"$root/etc/talmord/kid-control"
