/* Register access. Addresses in the uncached window are turned back into
 * physical ones and answered by the device model attached there; the
 * stand-in never dereferences them. */
#ifndef _ASM_IO_H
#define _ASM_IO_H
#include <linux/types.h>
#include <asm/addrspace.h>
#include <asm/barrier.h>
u32 ioread32(const volatile void __iomem *addr);
void iowrite32(u32 value, volatile void __iomem *addr);
#define readl(addr) ioread32(addr)
#define writel(value, addr) iowrite32(value, addr)
#define __raw_readl(addr) ioread32(addr)
#define __raw_writel(value, addr) iowrite32(value, addr)

/* Memory that the stand-in hands out lies at its own (physical = virtual)
 * address below 4 GiB. */
static inline phys_addr_t virt_to_phys(const volatile void *p)
{
	return (phys_addr_t)(uintptr_t)p;
}
static inline void *phys_to_virt(phys_addr_t a)
{
	return (void *)(uintptr_t)a;
}

/* Cache maintenance of the non-coherent target: recorded, nothing to do here. */
void _dma_cache_wback(unsigned long start, unsigned long size);
void _dma_cache_inv(unsigned long start, unsigned long size);
void _dma_cache_wback_inv(unsigned long start, unsigned long size);
#define dma_cache_wback(s, n) _dma_cache_wback((unsigned long)(s), n)
#define dma_cache_inv(s, n) _dma_cache_inv((unsigned long)(s), n)
#define dma_cache_wback_inv(s, n) _dma_cache_wback_inv((unsigned long)(s), n)
#endif
