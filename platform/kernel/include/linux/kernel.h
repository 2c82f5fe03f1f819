/* printk and its level prefixes, panic, BUG and the small helpers every
 * driver uses. printk lines go to the stand-in's log, one per test. */
#ifndef _LINUX_KERNEL_H
#define _LINUX_KERNEL_H
#include <linux/stddef.h>
#include <linux/types.h>

/* The compiler's builtins supply the argument-list type and macros, so no host <stdarg.h> is
   needed. */
typedef __builtin_va_list va_list;
#define va_start(ap, last) __builtin_va_start(ap, last)
#define va_end(ap) __builtin_va_end(ap)
#define va_arg(ap, type) __builtin_va_arg(ap, type)
#define va_copy(d, s) __builtin_va_copy(d, s)

/* Each level is a string literal that the compiler joins to the front of the format, so no comma
   goes between them. */
#define KERN_EMERG "<0>"
#define KERN_ALERT "<1>"
#define KERN_CRIT "<2>"
#define KERN_ERR "<3>"
#define KERN_WARNING "<4>"
#define KERN_NOTICE "<5>"
#define KERN_INFO "<6>"
#define KERN_DEBUG "<7>"

/* fmt has to be a string literal, since the level is joined to it at compile time. The ## drops
   the comma when no arguments follow. */
#define pr_err(fmt, ...) printk(KERN_ERR fmt, ##__VA_ARGS__)
#define pr_warn(fmt, ...) printk(KERN_WARNING fmt, ##__VA_ARGS__)
#define pr_info(fmt, ...) printk(KERN_INFO fmt, ##__VA_ARGS__)
/* Expands to an empty statement: the arguments are not evaluated, so they must not hold side
   effects the driver relies on. */
#define pr_debug(fmt, ...)                                                                                             \
	do {                                                                                                               \
	} while (0)

/* Formats as the kernel's vsnprintf, including %pM (a MAC address). The
 * stand-in's own names keep them apart from the host library's. */
#define snprintf kh_snprintf
/* By the kernel's convention this returns the characters stored, where snprintf returns the length
   the full text would have needed. */
#define scnprintf kh_scnprintf
#define sprintf kh_sprintf
#define vsnprintf kh_vsnprintf
int printk(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
int vprintk(const char *fmt, va_list args);
int snprintf(char *buf, size_t size, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
int scnprintf(char *buf, size_t size, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
int sprintf(char *buf, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
int vsnprintf(char *buf, size_t size, const char *fmt, va_list args);

/* Stops the kernel: the stand-in logs the text and abandons the module
 * start that called it. */
void panic(const char *fmt, ...) __attribute__((format(printf, 1, 2), noreturn));

/* A violated invariant: logged and counted as a fault the test sees. */
void kh_bug(const char *file, int line, const char *what);
/* Unlike panic, kh_bug is not declared noreturn, so code after BUG() must cope with being reached. */
#define BUG() kh_bug(__FILE__, __LINE__, "BUG")
#define BUG_ON(cond)                                                                                                   \
	do {                                                                                                               \
		if (unlikely(cond))                                                                                            \
			kh_bug(__FILE__, __LINE__, #cond);                                                                         \
	} while (0)
/* A statement expression with the value 0 or 1, so it can stand inside an if. The condition is
   evaluated once, into __w. */
#define WARN_ON(cond)                                                                                                  \
	({                                                                                                                 \
		int __w = !!(cond);                                                                                            \
		if (unlikely(__w))                                                                                             \
			kh_bug(__FILE__, __LINE__, "WARN_ON(" #cond ")");                                                          \
		__w;                                                                                                           \
	})
/* A true condition gives an array size of 1 - 2 = -1, which does not compile; a false one gives 1.
   The condition must be a compile-time constant. */
#define BUILD_BUG_ON(cond) ((void)sizeof(char[1 - 2 * !!(cond)]))

/* Takes true arrays only; for a pointer it divides the pointer's own size. */
#define ARRAY_SIZE(a) (sizeof(a) / sizeof((a)[0]))
/* Rounds up to a multiple of a, which must be a power of two: ALIGN(13, 8) is 20 & ~7 = 16. The
   cast gives the mask the width of x. */
#define ALIGN(x, a) (((x) + (a)-1) & ~((typeof(x))(a)-1))
/* DIV_ROUND_UP(10, 4) is 13 / 4 = 3. The sum n + d - 1 must not overflow, and d is evaluated
   twice. */
#define DIV_ROUND_UP(n, d) (((n) + (d)-1) / (d))
/* The typed copies evaluate each argument once. Mixed signedness still converts: min(-1, 1u)
   compares 4294967295 with 1 and gives 1. */
#define min(a, b)                                                                                                      \
	({                                                                                                                 \
		typeof(a) __a = (a);                                                                                           \
		typeof(b) __b = (b);                                                                                           \
		__a < __b ? __a : __b;                                                                                         \
	})
#define max(a, b)                                                                                                      \
	({                                                                                                                 \
		typeof(a) __a = (a);                                                                                           \
		typeof(b) __b = (b);                                                                                           \
		__a > __b ? __a : __b;                                                                                         \
	})
/* Compares both sides as type t, but evaluates the chosen argument twice. */
#define min_t(t, a, b) ((t)(a) < (t)(b) ? (t)(a) : (t)(b))
/* Steps back from a member to its enclosing structure; ptr must really point at that member, as
   nothing checks it. */
#define container_of(ptr, type, member) ((type *)((char *)(ptr)-offsetof(type, member)))

#define BITS_PER_LONG (__SIZEOF_LONG__ * 8)
/* One real read or write of a variable another processor changes. */
#define ACCESS_ONCE(x) (*(volatile typeof(x) *)&(x))

#include <linux/string.h>
#endif
