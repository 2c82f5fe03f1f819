/* Module start and exit, exported symbols and parameters. The stand-in keeps
 * a table of modules by name: the harness loads one by calling its start
 * function and unloads it by calling its exit; an exported symbol can be
 * looked up by name while its module is loaded. */
#ifndef _LINUX_MODULE_H
#define _LINUX_MODULE_H
#include <linux/errno.h>
#include <linux/kernel.h>
#include <linux/init.h>
#include <linux/moduleparam.h>

struct module;
/* The module's identity is its name; a pointer to it is a constant, so
 * tables can name their owner in static initialisers. */
#define THIS_MODULE ((struct module *)KBUILD_MODNAME)

void kh_module_set_init(const char *module, int (*fn)(void));
void kh_module_set_exit(const char *module, void (*fn)(void));
void kh_export_symbol(const char *module, const char *name, void *address);

#define module_init(fn)                                                                                                \
	static void __attribute__((constructor)) kh_register_init_##fn(void)                                               \
	{                                                                                                                  \
		kh_module_set_init(KBUILD_MODNAME, fn);                                                                        \
	}
#define module_exit(fn)                                                                                                \
	static void __attribute__((constructor)) kh_register_exit_##fn(void)                                               \
	{                                                                                                                  \
		kh_module_set_exit(KBUILD_MODNAME, fn);                                                                        \
	}
#define EXPORT_SYMBOL(sym)                                                                                             \
	static void __attribute__((constructor)) kh_export_##sym(void)                                                     \
	{                                                                                                                  \
		kh_export_symbol(KBUILD_MODNAME, #sym, (void *)&sym);                                                          \
	}
#define EXPORT_SYMBOL_GPL(sym) EXPORT_SYMBOL(sym)

#define MODULE_LICENSE(x) extern const char kh_modinfo[]
#define MODULE_AUTHOR(x) extern const char kh_modinfo[]
#define MODULE_DESCRIPTION(x) extern const char kh_modinfo[]
#define MODULE_ALIAS(x) extern const char kh_modinfo[]
#define MODULE_PARM_DESC(p, x) extern const char kh_modinfo[]
#endif
