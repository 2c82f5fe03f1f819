/* kmalloc from the stand-in's arena below 4 GiB: every allocation is
 * counted until freed, and the harness can make the n-th one fail. */
#ifndef _LINUX_SLAB_H
#define _LINUX_SLAB_H
#include <linux/gfp.h>
void *__kmalloc(size_t size, gfp_t flags);
void kfree(const void *p);
static inline void *kmalloc(size_t size, gfp_t flags)
{
	return __kmalloc(size, flags);
}
static inline void *kzalloc(size_t size, gfp_t flags)
{
	return __kmalloc(size, flags | __GFP_ZERO);
}
static inline void *kcalloc(size_t n, size_t size, gfp_t flags)
{
	return __kmalloc(n * size, flags | __GFP_ZERO);
}
#endif
