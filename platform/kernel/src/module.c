/* Modules by name, their exported symbols and parameters.
 *
 * A module is either linked into the test program (its registrations made
 * once, at program start) or kept as an image the harness maps at every
 * load and unmaps at unload, so that each load starts from fresh static
 * data as the kernel gives a module. */
#include <linux/module.h>
#include "internal.h"

#define MAX_MODULES 16
#define MAX_EXPORTS 32
#define MAX_PARAMS 16

struct kh_module {
	char name[32];
	int (*init)(void);
	void (*exit)(void);
	int loaded;
	int mapped; /* an image the harness mapped for this load */
};

struct kh_export {
	struct kh_module *module;
	const char *name;
	void *address;
};

struct kh_param {
	struct kh_module *module;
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

	for (i = 0; i < MAX_MODULES && modules[i].name[0]; i++)
		if (!strcmp(modules[i].name, name))
			return &modules[i];
	if (!create || i == MAX_MODULES)
		return NULL;
	strlcpy(modules[i].name, name, sizeof(modules[i].name));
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
	struct kh_module *m = module_named(module, 1);

	if (export_count < MAX_EXPORTS) {
		struct kh_export e = {m, name, address};
		exports[export_count++] = e;
	}
}

void kh_module_param_int(const char *module, const char *name, int *value, umode_t perm)
{
	struct kh_module *m = module_named(module, 1);

	(void)perm;
	if (param_count < MAX_PARAMS) {
		struct kh_param p = {m, name, value, *value};
		params[param_count++] = p;
	}
}

/* Drops what a mapped image registered, before the image goes away. */
static void forget_image(struct kh_module *m)
{
	int i, kept;

	for (i = 0, kept = 0; i < export_count; i++)
		if (exports[i].module != m)
			exports[kept++] = exports[i];
	export_count = kept;
	for (i = 0, kept = 0; i < param_count; i++)
		if (params[i].module != m)
			params[kept++] = params[i];
	param_count = kept;
	m->init = NULL;
	m->exit = NULL;
	m->mapped = 0;
	kh_host_unmap_module(m->name);
}

static struct kh_param *param_named(struct kh_module *m, const char *name, int len)
{
	int i;

	for (i = 0; i < param_count; i++)
		if (params[i].module == m && (int)strlen(params[i].name) == len && !strncmp(params[i].name, name, len))
			return &params[i];
	return NULL;
}

/* "name=value" pairs separated by blanks, as insmod takes them. */
static int set_params(struct kh_module *m, const char *args)
{
	while (*args) {
		const char *eq, *end;
		struct kh_param *p;
		int value = 0, negative = 0;

		while (*args == ' ')
			args++;
		if (!*args)
			break;
		eq = args;
		while (*eq && *eq != '=' && *eq != ' ')
			eq++;
		p = param_named(m, args, (int)(eq - args));
		if (!p || *eq != '=')
			return -EINVAL;
		end = eq + 1;
		if (*end == '-') {
			negative = 1;
			end++;
		}
		if (*end < '0' || *end > '9')
			return -EINVAL;
		while (*end >= '0' && *end <= '9')
			value = value * 10 + (*end++ - '0');
		if (*end && *end != ' ')
			return -EINVAL;
		*p->value = negative ? -value : value;
		args = end;
	}
	return 0;
}

int kh_module_load_args(const char *name, const char *args)
{
	struct kh_module *m = module_named(name, 0);
	void *here[5];
	int ret;

	if (m && m->loaded) {
		kh_fault("load of module %s that is loaded", name);
		return -EEXIST;
	}
	if ((!m || !m->init) && kh_host_map_module(name)) {
		m = module_named(name, 0);
		if (m)
			m->mapped = 1;
	}
	if (!m || !m->init) {
		kh_fault("load of module %s that is unknown", name);
		return -ENOENT;
	}
	ret = set_params(m, args ? args : "");
	if (ret)
		goto failed;
	panic_return = here;
	if (__builtin_setjmp(here)) {
		panic_return = NULL;
		return KH_PANICKED;
	}
	ret = m->init();
	panic_return = NULL;
	if (ret == 0) {
		m->loaded = 1;
		return 0;
	}
failed:
	if (m->mapped)
		forget_image(m);
	return ret;
}

int kh_module_load(const char *name)
{
	return kh_module_load_args(name, "");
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
	if (m->mapped)
		forget_image(m);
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
		if (!strcmp(exports[i].name, name) && exports[i].module->loaded)
			return exports[i].address;
	return NULL;
}

int *kh_param_int(const char *module, const char *name)
{
	struct kh_module *m = module_named(module, 0);
	struct kh_param *p = m ? param_named(m, name, (int)strlen(name)) : NULL;

	return p ? p->value : NULL;
}

void kh_reset_modules(void)
{
	int i;

	for (i = 0; i < MAX_MODULES; i++) {
		modules[i].loaded = 0;
		if (modules[i].mapped)
			forget_image(&modules[i]);
	}
	for (i = 0; i < param_count; i++)
		*params[i].value = params[i].initial;
	panic_return = NULL;
}
