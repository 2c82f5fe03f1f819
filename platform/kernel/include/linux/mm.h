#ifndef _LINUX_MM_H
#define _LINUX_MM_H
#include <linux/types.h>
#define PAGE_SHIFT 12
#define PAGE_SIZE (1UL << PAGE_SHIFT)
#define PAGE_MASK (~(PAGE_SIZE - 1))
/* Pages are not modelled: a page pointer is the address of the page. */
struct page;
static inline void *page_address(const struct page *page)
{
	return (void *)page;
}
static inline struct page *virt_to_page(const void *addr)
{
	return (struct page *)((uintptr_t)addr & PAGE_MASK);
}
#define offset_in_page(p) ((unsigned long)(uintptr_t)(p) & ~PAGE_MASK)
#endif
