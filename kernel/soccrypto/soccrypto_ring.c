/* Crypto engine driver: the command ring, the interrupt handler and the
 * completion tasklet. */
#include <linux/dma-mapping.h>
#include <linux/scatterlist.h>
#include <linux/swab.h>
#include <asm/io.h>
#include "soccrypto.h"

spinlock_t soc_ring_lock; /* command ring and write index */
struct soc_dsc *soc_cdr;
unsigned int soc_write_idx, soc_read_idx;
struct dma_pool *soc_req_pool;
int soc_requested, soc_done, soc_scatters;

/* Finished requests, filled by the interrupt handler and emptied by the
 * tasklet: the tasklet takes it with interrupts off so that a handler on
 * this processor cannot run into the lock it holds. */
static LIST_HEAD(done_list);
static DEFINE_SPINLOCK(done_lock);

int soc_submit(struct soc_reqctx *rctx, const u32 *dsc, u32 type)
{
	struct soc_dsc *slot;
	int i;

	spin_lock_bh(&soc_ring_lock);
	soc_requested++;
	if (((soc_write_idx + 1) & (RING_SLOTS - 1)) == soc_read_idx) {
		spin_unlock_bh(&soc_ring_lock);
		return -EBUSY;
	}
	slot = &soc_cdr[soc_write_idx];
	for (i = 0; i < 8; i++)
		slot->w[i] = dsc[i];
	slot->w[5] = type;
	dma_sync_single_for_device(NULL, soc_command_ring_dma() + soc_write_idx * sizeof(*slot), sizeof(*slot),
		DMA_TO_DEVICE);
	soc_write_idx = (soc_write_idx + 1) & (RING_SLOTS - 1);
	wmb();
	iowrite32(CDR_COUNT_ONE, ENGINE_REG(REG_CDR_COUNT));
	spin_unlock_bh(&soc_ring_lock);
	return -EINPROGRESS;
}

static struct soc_reqctx *reqctx_of(const struct soc_dsc *d)
{
	struct crypto_async_request *base = (void *)(uintptr_t)d->w[6];

	if (d->w[5] == DSC_TYPE_AEAD)
		return aead_request_ctx(container_of(base, struct aead_request, base));
	return ablkcipher_request_ctx(container_of(base, struct ablkcipher_request, base));
}

/* The request of the result slot at the read index. A slot the engine
 * counted ready without marking it done is not to be trusted, so its
 * request is the one handed over in the command slot of the same index,
 * completed with an error: skipping it would leave the request waiting
 * forever and its pool entry taken. NULL when no request is in flight
 * there, and the count was wrong. */
static struct soc_reqctx *take_result(struct soc_dsc *d, u32 cnt)
{
	struct soc_reqctx *rctx;

	if ((d->w[0] & DSC_DONE) && (d->w[7] & DSC_FINISHED)) {
		rctx = reqctx_of(d);
		rctx->status = d->w[0];
	} else {
		printk("crypto: dsc not ready yet cnt:%d stat:%x , len: %x\n", cnt, d->w[0], d->w[7]);
		if (soc_read_idx == ACCESS_ONCE(soc_write_idx))
			return NULL;
		rctx = reqctx_of(&soc_cdr[soc_read_idx]);
		rctx->status = d->w[0] | DSC_ERROR_NOT_DONE;
	}
	d->w[0] = 0;
	d->w[7] = 0;
	return rctx;
}

irqreturn_t soc_irq(int irq, void *dev)
{
	u32 pending = ioread32(ENGINE_REG(REG_INT_STAT));
	struct soc_dsc *rdr;
	dma_addr_t rdr_dma;
	u32 cnt, i;

	iowrite32(pending, ENGINE_REG(REG_INT_STAT));
	iowrite32(pending, ENGINE_REG(REG_INT_DISABLE));
	if (!(pending & INT_RESULTS)) {
		printk(KERN_ERR "crypto: bad int 0x%08x\n", pending);
		return IRQ_HANDLED;
	}
	cnt = ioread32(ENGINE_REG(REG_RDR_COUNT)) & RDR_COUNT_MASK;
	if (!cnt) {
		iowrite32(INT_RESULTS, ENGINE_REG(REG_INT_ENABLE));
		return IRQ_HANDLED;
	}
	rdr = soc_result_ring(&rdr_dma);
	dma_sync_single_for_cpu(NULL, rdr_dma, RING_BYTES, DMA_FROM_DEVICE);
	spin_lock(&done_lock);
	for (i = 0; i < cnt; i++) {
		struct soc_reqctx *rctx = take_result(&rdr[soc_read_idx], cnt);

		if (!rctx)
			break;
		/* Only now may a new request take the command slot. */
		soc_read_idx = (soc_read_idx + 1) & (RING_SLOTS - 1);
		list_add_tail(&rctx->list, &done_list);
	}
	spin_unlock(&done_lock);
	iowrite32(cnt, ENGINE_REG(REG_RDR_COUNT));
	wmb();
	iowrite32(INT_RESULTS, ENGINE_REG(REG_INT_ENABLE));
	soc_schedule_completion();
	return IRQ_HANDLED;
}

/* The engine hands SHA digests over as words of the other byte order. */
static void swap_words(u8 *p, unsigned int n)
{
	unsigned int i;
	u32 word;

	for (i = 0; i < n; i += 4) {
		memcpy(&word, p + i, 4);
		word = swab32(word);
		memcpy(p + i, &word, 4);
	}
}

static int check_icv(struct soc_reqctx *rctx, const u8 *icv, unsigned int n, int sha)
{
	u8 expected[sizeof(rctx->state->digest)];

	if (n > sizeof(expected))
		return -EBADMSG;
	memcpy(expected, rctx->state->digest, n);
	if (sha)
		swap_words(expected, n);
	return memcmp(icv, expected, n) ? -EBADMSG : 0;
}

static int finish_aead(struct soc_reqctx *rctx, int result)
{
	struct aead_request *req = container_of(rctx->req, struct aead_request, base);
	struct crypto_aead *tfm = crypto_aead_reqtfm(req);
	u32 cmd0 = rctx->entry->sa.cmd0;
	unsigned int n = CMD0_GET_ICV_WORDS(cmd0) * 4;
	unsigned int before = req->assoclen + crypto_aead_ivsize(tfm);
	u8 *payload = rctx->bounce ? rctx->bounce + before : sg_virt(req->src);
	int decrypt = (cmd0 & CMD0_DECRYPT) != 0;

	dma_sync_single_for_cpu(NULL, rctx->entry_dma, sizeof(*rctx->entry), DMA_FROM_DEVICE);
	if (decrypt) {
		if (check_icv(rctx, payload + req->cryptlen - n, n, CMD0_GET_HASH(cmd0) != 0))
			result = -EBADMSG;
	} else if (CMD0_GET_HASH(cmd0)) {
		swap_words(payload + req->cryptlen, n);
	}
	if (rctx->bounce) {
		sg_copy_from_buffer(req->dst, sg_nents(req->dst), payload, decrypt ? req->cryptlen - n : req->cryptlen + n);
		kfree(rctx->bounce);
		rctx->bounce = NULL;
	}
	return result;
}

void soc_complete(unsigned long data)
{
	struct soc_reqctx *rctx, *next;
	unsigned long flags;
	LIST_HEAD(work);
	int empty;

	spin_lock_irqsave(&done_lock, flags);
	empty = list_empty(&done_list);
	spin_unlock_irqrestore(&done_lock, flags);
	if (empty)
		return;
	iowrite32(INT_RESULTS, ENGINE_REG(REG_INT_DISABLE));
	spin_lock_irqsave(&done_lock, flags);
	list_splice_init(&done_list, &work);
	spin_unlock_irqrestore(&done_lock, flags);
	iowrite32(INT_RESULTS, ENGINE_REG(REG_INT_ENABLE));

	list_for_each_entry_safe (rctx, next, &work, list) {
		struct soc_sa *sa = &rctx->entry->sa;
		int result = 0;

		list_del(&rctx->list);
		soc_done++;
		if (DSC_ERROR(rctx->status)) {
			dma_sync_single_for_cpu(NULL, rctx->entry_dma, sizeof(*rctx->entry), DMA_FROM_DEVICE);
			printk("eip98 error dir:%d stat:%x hash_bytes:%d res:%d \n", (sa->cmd0 & CMD0_DECRYPT) ? 1 : 0,
				rctx->status, ((u32 *)rctx->state)[4], -EBADMSG);
			result = -EBADMSG;
		}
		if (CMD0_OP(sa->cmd0) == 0) {
			struct ablkcipher_request *req = container_of(rctx->req, struct ablkcipher_request, base);
			dma_cache_inv(sg_virt(req->dst), req->nbytes);
		} else {
			result = finish_aead(rctx, result);
		}
		dma_pool_free(soc_req_pool, rctx->entry, rctx->entry_dma);
		rctx->req->complete(rctx->req, result);
	}
}
