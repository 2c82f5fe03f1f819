#!/usr/bin/env bash
# Lets the kernel start mipsel programs through qemu-mipsel (binfmt_misc),
# so that a test running under the emulator can start the programs it tests
# (the broker, the server, ztc) as child processes. The emulator finds the
# target's libraries through QEMU_LD_PREFIX, which the caller exports.
# Registers only 32-bit little-endian MIPS executables, and only when no
# handler for them is there yet. Exits 1, saying why, when it cannot.
set -euo pipefail

binfmt=/proc/sys/fs/binfmt_misc
name=qemu-mipsel
if [[ -e "$binfmt/$name" ]]; then
  exit 0
fi
if [[ ! -e "$binfmt/register" ]]; then
  mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null || true
fi
if [[ ! -w "$binfmt/register" ]]; then
  echo "mips binfmt: $binfmt cannot be written" >&2
  exit 1
fi
emulator=$(command -v qemu-mipsel) || {
  echo "mips binfmt: no qemu-mipsel" >&2
  exit 1
}
# ELF, 32-bit, little-endian, an executable or a shared object, machine 8 (MIPS).
magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x08\x00'
mask='\xff\xff\xff\xff\xff\xff\xff\x00\xfe\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
if ! echo ":$name:M::$magic:$mask:$emulator:" >"$binfmt/register" 2>/dev/null; then
  echo "mips binfmt: the kernel refused the handler" >&2
  exit 1
fi
