/* kmalloc, coherent DMA memory, DMA pools, cache maintenance, user copies
 * and scatter lists, all over the host's arena below 4 GiB. */
#include <linux/dmapool.h>
#include <linux/scatterlist.h>
#include <linux/slab.h>
#include <asm/io.h>
#include <asm/uaccess.h>
#include "internal.h"

/* Serves kmalloc, DMA buffers and pools from the host's allocator and checks how drivers use them.
   Allocations that may sleep are a fault in an interrupt handler. DMA calls compare handles with
   CPU addresses or ask the host whether a range is mapped, and cache maintenance amounts to that
   check alone. User copies test the range for poison first, scatter list copies walk entries with
   sg_next, and register access goes to the host by physical address. */
void *__kmalloc(size_t size, gfp_t flags)
{
	if ((flags & __GFP_WAIT) && kh_in_hardirq())
		kh_fault("sleeping allocation of %lu bytes in an interrupt handler", (unsigned long)size);
	return kh_host_alloc(size, 16, (flags & __GFP_ZERO) != 0, 1);
}

void kfree(const void *p)
{
	if (p)
		kh_host_free(p);
}

void *dma_alloc_coherent(struct device *dev, size_t size, dma_addr_t *handle, gfp_t flags)
{
	/* Page-aligned and zeroed whatever the flags say. On failure the handle is left unwritten, so
	   callers must test the returned pointer. */
	void *p = kh_host_alloc(size, 4096, 1, 1);

	(void)dev;
	(void)flags;
	if (p)
		*handle = virt_to_phys(p);
	return p;
}

void dma_free_coherent(struct device *dev, size_t size, void *cpu_addr, dma_addr_t handle)
{
	(void)dev;
	/* The handle must belong to this very address, and the whole size must lie in mapped memory. */
	if (virt_to_phys(cpu_addr) != handle || !kh_host_is_mapped(handle, size))
		kh_fault("dma_free_coherent of %lu bytes at 0x%08x that do not match an allocation", (unsigned long)size,
			handle);
	kh_host_free(cpu_addr);
}

static void check_sync(const char *what, dma_addr_t handle, size_t size)
{
	if (!kh_host_is_mapped(handle, size))
		kh_fault("%s of %lu bytes at 0x%08x outside any allocation", what, (unsigned long)size, handle);
}

void dma_sync_single_for_device(struct device *dev, dma_addr_t handle, size_t size, enum dma_data_direction dir)
{
	(void)dev;
	(void)dir;
	check_sync("dma_sync_single_for_device", handle, size);
}

void dma_sync_single_for_cpu(struct device *dev, dma_addr_t handle, size_t size, enum dma_data_direction dir)
{
	(void)dev;
	(void)dir;
	check_sync("dma_sync_single_for_cpu", handle, size);
}

void _dma_cache_wback(unsigned long start, unsigned long size)
{
	check_sync("_dma_cache_wback", (dma_addr_t)start, size);
}

void _dma_cache_inv(unsigned long start, unsigned long size)
{
	check_sync("_dma_cache_inv", (dma_addr_t)start, size);
}

void _dma_cache_wback_inv(unsigned long start, unsigned long size)
{
	check_sync("_dma_cache_wback_inv", (dma_addr_t)start, size);
}

struct dma_pool {
	char name[32];
	size_t size;
	size_t align;
	/* Entries handed out and not yet returned; it must be back at zero when the pool is destroyed. */
	int in_use;
};

struct dma_pool *dma_pool_create(const char *name, struct device *dev, size_t size, size_t align, size_t boundary)
{
	struct dma_pool *pool = kh_host_alloc(sizeof(*pool), 16, 1, 1);

	(void)dev;
	(void)boundary;
	if (!pool)
		return NULL;
	strlcpy(pool->name, name, sizeof(pool->name));
	pool->size = size;
	pool->align = align ? align : 1;
	return pool;
}

void *dma_pool_alloc(struct dma_pool *pool, gfp_t flags, dma_addr_t *handle)
{
	void *p;

	if ((flags & __GFP_WAIT) && kh_in_hardirq())
		kh_fault("sleeping pool allocation in an interrupt handler");
	/* Alignment is at least 16: a pool created with 4 gets 16, one with 64 keeps 64. Entries are
	   not zeroed, so the driver must fill every field the device reads. */
	p = kh_host_alloc(pool->size, pool->align < 16 ? 16 : pool->align, 0, 1);
	if (!p)
		return NULL;
	pool->in_use++;
	*handle = virt_to_phys(p);
	return p;
}

void dma_pool_free(struct dma_pool *pool, void *vaddr, dma_addr_t handle)
{
	if (virt_to_phys(vaddr) != handle)
		kh_fault("dma_pool_free of %s with a handle that does not match", pool->name);
	pool->in_use--;
	kh_host_free(vaddr);
}

void dma_pool_destroy(struct dma_pool *pool)
{
	if (!pool)
		return;
	if (pool->in_use)
		kh_fault("dma_pool_destroy of %s with %d entries in use", pool->name, pool->in_use);
	kh_host_free(pool);
}

int kh_user_readable(const void __user *p, unsigned long n)
{
	unsigned long a = (unsigned long)(uintptr_t)p;

	/* A zero length is tested as one byte, so a poisoned pointer is refused even when nothing
	   would be copied. */
	return p && !kh_host_is_poisoned(a, n ? n : 1);
}

unsigned long copy_from_user(void *to, const void __user *from, unsigned long n)
{
	if (!kh_user_readable(from, n)) {
		/* Clearing the destination keeps the caller from working on stale bytes. The copy is all
		   or nothing: the result is the number of bytes not copied, either n or 0. */
		memset(to, 0, n);
		return n;
	}
	memcpy(to, from, n);
	return 0;
}

unsigned long copy_to_user(void __user *to, const void *from, unsigned long n)
{
	if (!kh_user_readable(to, n))
		return n;
	memcpy(to, from, n);
	return 0;
}

struct scatterlist *sg_next(struct scatterlist *sg)
{
	/* The end mark is tested first, since the entry after the last one may not exist. */
	if (sg_is_last(sg))
		return NULL;
	sg++;
	/* A chain entry carries no data, only a pointer to the next array, so it is skipped and
	   sg_nents does not count it. */
	if (sg_is_chain(sg))
		sg = sg_chain_ptr(sg);
	return sg;
}

int sg_nents(struct scatterlist *sg)
{
	int n;

	for (n = 0; sg; sg = sg_next(sg))
		n++;
	return n;
}

/* Copies until the list, the entry count or the buffer runs out, and returns the bytes copied,
   which may be less than buflen. Two entries of 16 bytes and a buffer of 20 give copies of 16 and
   4 and a result of 20. */
static size_t sg_copy(struct scatterlist *sg, unsigned int nents, void *buf, size_t buflen, int to_buffer)
{
	size_t done = 0;

	for (; sg && nents && done < buflen; sg = sg_next(sg), nents--) {
		size_t n = sg->length < buflen - done ? sg->length : buflen - done;
		if (to_buffer)
			memcpy((char *)buf + done, sg_virt(sg), n);
		else
			memcpy(sg_virt(sg), (char *)buf + done, n);
		done += n;
	}
	return done;
}

size_t sg_copy_to_buffer(struct scatterlist *sgl, unsigned int nents, void *buf, size_t buflen)
{
	return sg_copy(sgl, nents, buf, buflen, 1);
}

size_t sg_copy_from_buffer(struct scatterlist *sgl, unsigned int nents, const void *buf, size_t buflen)
{
	/* Casting const away is harmless because direction 0 only reads from buf. */
	return sg_copy(sgl, nents, (void *)buf, buflen, 0);
}

void get_random_bytes(void *buf, int nbytes)
{
	kh_host_random(buf, nbytes);
}

u32 ioread32(const volatile void __iomem *addr)
{
	/* CPHYSADDR strips the MIPS segment bits, so the cached and uncached addresses of a register
	   reach the same place: 0x9f200000 and 0xbf200000 both become 0x1f200000. */
	return kh_host_read32(CPHYSADDR(addr));
}

void iowrite32(u32 value, volatile void __iomem *addr)
{
	kh_host_write32(CPHYSADDR(addr), value);
}
