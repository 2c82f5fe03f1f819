/* Crypto engine driver: module start and exit, the rings, and /proc. */
#include <linux/dma-mapping.h>
#include <linux/module.h>
#include <linux/proc_fs.h>
#include <linux/slab.h>
#include <asm/io.h>
#include <asm/mipsregs.h>
#include "soccrypto.h"

const int DSC_TYPE_ABLK = 0;
const int DSC_TYPE_AEAD = 1;
const int DSC_TYPE_PRNG = 2;

static struct soc_dsc *rdr;
static dma_addr_t cdr_dma, rdr_dma;
static struct proc_dir_entry *proc_entry;
static struct tasklet_struct done_tasklet;

static int cryptohw_read(char *page, char **start, off_t off, int count, int *eof, void *data)
{
	int in_use = (soc_write_idx - soc_read_idx) & (RING_SLOTS - 1);

	if (off > 0)
		return 0;
	return sprintf(page,
		"descriptors total: %d\n"
		"in use: %d\n"
		"rng used: %d, %d\n"
		"scatters: %d\n"
		"done: %d\n"
		"requested: %d\n"
		"failed: ~%d\n",
		RING_SLOTS, in_use, soc_rng_used, soc_rng_used / RNG_USED_START, soc_scatters, soc_done, soc_requested,
		soc_requested - soc_done - in_use);
}

static void engine_write(enum soc_engine_reg reg, u32 value)
{
	iowrite32(value, ENGINE_REG(reg));
}

/* The engine must be stopped before its rings go away. */
static void engine_stop(void)
{
	engine_write(REG_INT_DISABLE, INT_ALL);
	engine_write(REG_ENGINE_CFG, ENGINE_CFG_RESET);
}

static void free_rings(void)
{
	if (rdr)
		dma_free_coherent(NULL, RING_BYTES, rdr, rdr_dma);
	if (soc_cdr)
		dma_free_coherent(NULL, RING_BYTES, soc_cdr, cdr_dma);
	rdr = NULL;
	soc_cdr = NULL;
}

static int __init soc_crypto_init(void)
{
	u32 version = ioread32(ENGINE_REG(REG_VERSION)) & VERSION_MASK;
	u32 ptrs;
	int err;

	if (version != ENGINE_VERSION)
		panic("EipNumber: %x\n", version);
	if (request_irq(ENGINE_IRQ, soc_irq, 0, "crypto", NULL)) {
		printk("request_irq failed\n");
		return START_IRQ_FAILED;
	}
	engine_write(REG_ENGINE_CFG, ENGINE_CFG_RESET);
	engine_write(REG_PRNG_CTRL, PRNG_CTRL_INIT);
	engine_write(REG_INT_CFG, INT_CFG_INIT);
	engine_write(REG_CLOCK, CLOCK_ALL_ON);

	soc_cdr = dma_alloc_coherent(NULL, RING_BYTES, &cdr_dma, GFP_KERNEL);
	rdr = dma_alloc_coherent(NULL, RING_BYTES, &rdr_dma, GFP_KERNEL);
	if (!soc_cdr || !rdr) {
		err = -ENOMEM;
		goto err_rings;
	}
	printk("crypto: ring %d %d %d \n", RING_SLOTS, RING_SLOTS * 8, 8);
	engine_write(REG_CDR_BASE, cdr_dma);
	engine_write(REG_RDR_BASE, rdr_dma);
	engine_write(REG_RING_CFG, RING_CFG_INIT);
	engine_write(REG_RING_THRESH, RING_THRESH_INIT);
	engine_write(REG_BUF_THRESH, BUF_THRESH_INIT);
	memset(soc_cdr, 0, RING_BYTES);
	memset(rdr, 0, RING_BYTES);
	dma_sync_single_for_device(NULL, cdr_dma, RING_BYTES, DMA_BIDIRECTIONAL);
	dma_sync_single_for_device(NULL, rdr_dma, RING_BYTES, DMA_BIDIRECTIONAL);

	engine_write(REG_ENGINE_CFG, ENGINE_CFG_RUN);
	write_c0_config7(read_c0_config7() | CONFIG7_ENGINE_BIT);
	engine_write(REG_INT_STAT, INT_RESULTS);
	engine_write(REG_INT_ENABLE, INT_START_SOURCES);
	mb();
	ptrs = ioread32(ENGINE_REG(REG_RING_PTRS)) & RING_PTRS_MASK;
	soc_write_idx = soc_read_idx = ptrs & (RING_SLOTS - 1);
	printk("crypto: ring status: %d \n", ptrs);

	tasklet_init(&done_tasklet, soc_complete, 0);
	spin_lock_init(&soc_ring_lock);

	/* Mode 0666 as the device has always had it; the entry has no write
	 * callback, so writing does nothing. */
	proc_entry = create_proc_entry("cryptohw", 0666, NULL);
	if (!proc_entry) {
		printk(KERN_ERR "crypto: unable to create %s\n", "cryptohw");
		err = START_SETUP_FAILED;
		goto err_engine;
	}
	proc_entry->read_proc = cryptohw_read;

	soc_req_pool = dma_pool_create("crypto req", NULL, sizeof(struct soc_pool_entry), 4, 0);
	if (!soc_req_pool) {
		printk(KERN_ERR "crypto: dma_pool_create failed\n");
		err = START_SETUP_FAILED;
		goto err_proc;
	}
	soc_rng_used = RNG_USED_START;

	err = soc_register_algs();
	if (err)
		goto err_pool;
	return 0;

	/* Undo in reverse: nothing the engine or the interrupt could still
	 * reach is freed while they run. */
err_pool:
	dma_pool_destroy(soc_req_pool);
	soc_req_pool = NULL;
err_proc:
	remove_proc_entry("cryptohw", NULL);
	proc_entry = NULL;
err_engine:
	engine_stop();
err_rings:
	free_irq(ENGINE_IRQ, NULL);
	tasklet_kill(&done_tasklet);
	free_rings();
	return err;
}

/* Algorithms go first so no new request arrives; then the interrupt is
 * masked and freed and the tasklet killed, so no completion pass can run
 * once the engine is reset and its memory freed. */
static void __exit soc_crypto_exit(void)
{
	soc_unregister_algs();
	engine_write(REG_INT_DISABLE, INT_ALL);
	free_irq(ENGINE_IRQ, NULL);
	tasklet_kill(&done_tasklet);
	engine_write(REG_ENGINE_CFG, ENGINE_CFG_RESET);
	printk("crypto: deactivated engine v2\n");
	if (proc_entry)
		remove_proc_entry("cryptohw", NULL);
	proc_entry = NULL;
	dma_pool_destroy(soc_req_pool);
	soc_req_pool = NULL;
	free_rings();
}

void soc_schedule_completion(void)
{
	tasklet_schedule(&done_tasklet);
}

struct soc_dsc *soc_result_ring(dma_addr_t *dma)
{
	*dma = rdr_dma;
	return rdr;
}

dma_addr_t soc_command_ring_dma(void)
{
	return cdr_dma;
}

module_init(soc_crypto_init);
module_exit(soc_crypto_exit);
MODULE_LICENSE("GPL");
