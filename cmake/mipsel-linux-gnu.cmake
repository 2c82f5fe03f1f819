# The device's own target: 32-bit little-endian MIPS, Linux. The compiler is
# Debian's cross compiler; the target's libraries come from the tree that
# scripts/mips_sysroot.sh unpacks (WARDEX_MIPS_SYSROOT), and the programs and
# tests built here run under qemu-mipsel with that tree as their root.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR mips)
set(CMAKE_C_COMPILER mipsel-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER mipsel-linux-gnu-g++)

if(NOT WARDEX_MIPS_SYSROOT)
  message(FATAL_ERROR "set WARDEX_MIPS_SYSROOT to the target's library tree (make test-mips does)")
endif()
# The compiler checks CMake runs in projects of their own see it too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES WARDEX_MIPS_SYSROOT)
set(CMAKE_SYSROOT "${WARDEX_MIPS_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH "${WARDEX_MIPS_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_LIBRARY_ARCHITECTURE mipsel-linux-gnu)

# pkg-config answers from the target's .pc files only.
set(ENV{PKG_CONFIG_DIR} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${WARDEX_MIPS_SYSROOT}")
set(ENV{PKG_CONFIG_LIBDIR}
    "${WARDEX_MIPS_SYSROOT}/usr/lib/mipsel-linux-gnu/pkgconfig:${WARDEX_MIPS_SYSROOT}/usr/share/pkgconfig")

# Test discovery and ctest run the target's programs through the emulator.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-mipsel -L "${WARDEX_MIPS_SYSROOT}")
