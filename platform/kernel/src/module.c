/* Modules by name, their exported symbols and parameters. */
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

/* Where a panic returns to: the start function being run, if any. */
void kh_panic_return(void)
{
	if (panic_return)
		__builtin_longjmp(panic_return, 1);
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

