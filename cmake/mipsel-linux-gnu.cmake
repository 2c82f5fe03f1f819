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

# Files past 2 GiB (the store, backups) open and stat on the 32-bit target.
# time_t stays 32 bits: the target's libraries (c-ares' ares_timeout fills a
# struct timeval, OpenSSL's certificate times) are built with a 32-bit
# time_t, and a program with _TIME_BITS=64 would disagree with them on the
# layout of those structs. README ("Building for the device") says what
# that means for times after January 2038.
set(CMAKE_C_FLAGS_INIT "-D_FILE_OFFSET_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "-D_FILE_OFFSET_BITS=64")

# Test discovery and ctest run the target's programs through the emulator.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-mipsel -L "${WARDEX_MIPS_SYSROOT}")
