/*
 * Registers a module's parameters from constructors, so they are known before the module's start
 * function is called.
 */
#ifndef _LINUX_MODULEPARAM_H
#define _LINUX_MODULEPARAM_H
#include <linux/types.h>
void kh_module_param_int(const char *module, const char *name, int *value, umode_t perm);
/* The type argument is ignored: the variable must be an int, since its address goes out as int *. */
#define module_param(name, type, perm)                                                                                 \
	static void __attribute__((constructor)) kh_param_##name(void)                                                     \
	{                                                                                                                  \
		kh_module_param_int(KBUILD_MODNAME, #name, &name, perm);                                                       \
	}
#endif
