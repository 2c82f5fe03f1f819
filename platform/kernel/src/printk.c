/* printk into the test's log, the kernel's formatting, panic and BUG. */
#include "internal.h"

int vprintk(const char *fmt, va_list args)
{
	char line[1024];
	int n = kh_host_vformat(line, sizeof(line), fmt, args);

	kh_host_log(line);
	return n;
}

int printk(const char *fmt, ...)
{
	va_list ap;
	int n;

	va_start(ap, fmt);
	n = vprintk(fmt, ap);
	va_end(ap);
	return n;
}

int vsnprintf(char *buf, size_t size, const char *fmt, va_list args)
{
	return kh_host_vformat(buf, size, fmt, args);
}

int snprintf(char *buf, size_t size, const char *fmt, ...)
{
	va_list ap;
	int n;

	va_start(ap, fmt);
	n = kh_host_vformat(buf, size, fmt, ap);
	va_end(ap);
	return n;
}

/* As snprintf, but the count of what was written, not of what would be. */
int scnprintf(char *buf, size_t size, const char *fmt, ...)
{
	va_list ap;
	int n;

	va_start(ap, fmt);
	n = kh_host_vformat(buf, size, fmt, ap);
	va_end(ap);
	return size == 0 ? 0 : min(n, (int)size - 1);
}

int sprintf(char *buf, const char *fmt, ...)
{
	va_list ap;
	int n;

	va_start(ap, fmt);
	/* Unbounded as in the kernel; callers write into a page at most. */
	n = kh_host_vformat(buf, 4096, fmt, ap);
	va_end(ap);
	return n;
}

void panic(const char *fmt, ...)
{
	char text[512];
	va_list ap;

	va_start(ap, fmt);
	kh_host_vformat(text, sizeof(text), fmt, ap);
	va_end(ap);
	printk("Kernel panic - not syncing: %s", text);
	kh_panic_return();
	kh_fault("panic outside a module start: %s", text);
	__builtin_trap();
}

void kh_bug(const char *file, int line, const char *what)
{
	printk("<0>kernel BUG at %s:%d! (%s)\n", file, line, what);
	kh_fault("BUG at %s:%d: %s", file, line, what);
}
