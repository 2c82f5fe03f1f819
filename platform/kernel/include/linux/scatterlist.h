/*
 * Describes scattered memory as a table of entries, each a page, an offset and a length. Page
 * alignment leaves the low two bits of page_link free for the chain and end flags. A table must be
 * initialised before its entries are set, because sg_set_page keeps whatever flags it finds.
 */
#ifndef _LINUX_SCATTERLIST_H
#define _LINUX_SCATTERLIST_H
#include <linux/mm.h>
#include <linux/string.h>
/* page_link: the page's address, bit 0 = chained to another table,
 * bit 1 = last entry. */
struct scatterlist {
	unsigned long page_link;
	unsigned int offset;
	unsigned int length;
	dma_addr_t dma_address;
};
#define sg_is_chain(sg) ((sg)->page_link & 0x01)
#define sg_is_last(sg) ((sg)->page_link & 0x02)
#define sg_chain_ptr(sg) ((struct scatterlist *)((sg)->page_link & ~0x03UL))
static inline struct page *sg_page(struct scatterlist *sg)
{
	return (struct page *)(sg->page_link & ~0x03UL);
}
static inline void sg_set_page(struct scatterlist *sg, struct page *page, unsigned int len, unsigned int offset)
{
	sg->page_link = (sg->page_link & 0x03) | (unsigned long)(uintptr_t)page;
	sg->offset = offset;
	sg->length = len;
}
static inline void sg_set_buf(struct scatterlist *sg, const void *buf, unsigned int buflen)
{
	/* A buffer at 0x12345 becomes page 0x12000 with offset 0x345. The length is not split at page
	   ends. */
	sg_set_page(sg, virt_to_page(buf), buflen, offset_in_page(buf));
}
static inline void *sg_virt(struct scatterlist *sg)
{
	return (char *)page_address(sg_page(sg)) + sg->offset;
}
static inline dma_addr_t sg_phys(struct scatterlist *sg)
{
	return (dma_addr_t)(uintptr_t)sg_virt(sg);
}
static inline void sg_mark_end(struct scatterlist *sg)
{
	sg->page_link |= 0x02;
	/* An end entry holds memory, so it must not also read as a chain link. */
	sg->page_link &= ~0x01UL;
}
static inline void sg_init_table(struct scatterlist *sgl, unsigned int nents)
{
	memset(sgl, 0, sizeof(*sgl) * nents);
	/* nents must be at least 1, or this writes outside the table. */
	sg_mark_end(&sgl[nents - 1]);
}
static inline void sg_init_one(struct scatterlist *sg, const void *buf, unsigned int buflen)
{
	sg_init_table(sg, 1);
	sg_set_buf(sg, buf, buflen);
}
struct scatterlist *sg_next(struct scatterlist *sg);
int sg_nents(struct scatterlist *sg);
size_t sg_copy_to_buffer(struct scatterlist *sgl, unsigned int nents, void *buf, size_t buflen);
size_t sg_copy_from_buffer(struct scatterlist *sgl, unsigned int nents, const void *buf, size_t buflen);
#endif
