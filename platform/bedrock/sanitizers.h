// Which sanitizer a build runs under, told the same way by gcc and clang
// (gcc defines __SANITIZE_ADDRESS__, clang answers __has_feature). Code that
// hands memory back to a pool, or a test that watches the C library's own
// heap, asks here.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define WARDEX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WARDEX_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define WARDEX_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define WARDEX_THREAD_SANITIZER 1
#endif
#endif
