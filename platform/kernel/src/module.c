/* Modules by name, their exported symbols and parameters; printk and panic. */
#include <linux/module.h>
#include "internal.h"

#define MAX_MODULES 16
#define MAX_EXPORTS 32
#define MAX_PARAMS 16

struct kh_module {
	const char *name;
	int (*init)(void);
	void (*exit)(void);
	int loaded;
};

struct kh_export {
	const char *module;
	const char *name;
	void *address;
};

struct kh_param {
	const char *module;
	const char *name;
	int *value;
	int initial;
};

static struct kh_module modules[MAX_MODULES];
static struct kh_export exports[MAX_EXPORTS];
static struct kh_param params[MAX_PARAMS];
static int export_count, param_count;

/* Where panic() returns to: the module start that called it. */
static void **panic_return;

static struct kh_module *module_named(const char *name, int create)
{
	int i;

	for (i = 0; i < MAX_MODULES && modules[i].name; i++)
		if (!strcmp(modules[i].name, name))
			return &modules[i];
	if (!create || i == MAX_MODULES)
		return NULL;
	modules[i].name = name;
	return &modules[i];
}

void kh_module_set_init(const char *module, int (*fn)(void))
{
	module_named(module, 1)->init = fn;
}

void kh_module_set_exit(const char *module, void (*fn)(void))
{
	module_named(module, 1)->exit = fn;
}

void kh_export_symbol(const char *module, const char *name, void *address)
{
	if (export_count < MAX_EXPORTS) {
		struct kh_export e = { module, name, address };
		exports[export_count++] = e;
	}
	module_named(module, 1);
}

void kh_module_param_int(const char *module, const char *name, int *value, umode_t perm)
{
	(void)perm;
	if (param_count < MAX_PARAMS) {
		struct kh_param p = { module, name, value, *value };
		params[param_count++] = p;
	}
}

int kh_module_load(const char *name)
{
	struct kh_module *m = module_named(name, 0);
	void *here[5];
	int ret;

	if (!m || !m->init || m->loaded) {
		kh_fault("load of module %s that is %s", name, m && m->loaded ? "loaded" : "unknown");
		return -ENOENT;
	}
	panic_return = here;
	if (__builtin_setjmp(here)) {
		panic_return = NULL;
		return KH_PANICKED;
	}
	ret = m->init();
	panic_return = NULL;
	m->loaded = ret == 0;
	return ret;
}

void kh_module_unload(const char *name)
{
	struct kh_module *m = module_named(name, 0);

	if (!m || !m->loaded) {
		kh_fault("unload of module %s that is not loaded", name);
		return;
	}
	if (m->exit)
		m->exit();
	m->loaded = 0;
}

int kh_module_is_loaded(const char *name)
{
	struct kh_module *m = module_named(name, 0);
	return m && m->loaded;
}

void *kh_symbol(const char *name)
{
	int i;

	for (i = 0; i < export_count; i++)
		if (!strcmp(exports[i].name, name) && kh_module_is_loaded(exports[i].module))
			return exports[i].address;
	return NULL;
}

int *kh_param_int(const char *module, const char *name)
{
	int i;

	for (i = 0; i < param_count; i++)
		if (!strcmp(params[i].module, module) && !strcmp(params[i].name, name))
			return params[i].value;
	return NULL;
}

void kh_reset_modules(void)
{
	int i;

	for (i = 0; i < MAX_MODULES; i++)
		modules[i].loaded = 0;
	for (i = 0; i < param_count; i++)
		*params[i].value = params[i].initial;
	panic_return = NULL;
}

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

int scnprintf(char *buf, size_t size, const char *fmt, ...)
{
	va_list ap;
	int n;

	va_start(ap, fmt);
	n = kh_host_vformat(buf, size, fmt, ap);
	va_end(ap);
	if (size == 0)
		return 0;
	return n < (int)size ? n : (int)size - 1;
}

int sprintf(char *buf, const char *fmt, ...)
{
	va_list ap;
	int n;

	va_start(ap, fmt);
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
	if (panic_return)
		__builtin_longjmp(panic_return, 1);
	kh_fault("panic outside a module start: %s", text);
	__builtin_trap();
}

void kh_bug(const char *file, int line, const char *what)
{
	printk("<0>kernel BUG at %s:%d! (%s)\n", file, line, what);
	kh_fault("BUG at %s:%d: %s", file, line, what);
}
