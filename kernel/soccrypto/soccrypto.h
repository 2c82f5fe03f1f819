/* The packet engine's registers, descriptors and records, shared by the
 * parts of the crypto engine driver. */
#ifndef SOCCRYPTO_H
#define SOCCRYPTO_H
#include <crypto/aead.h>
#include <linux/dmapool.h>
#include <linux/errno.h>
#include <linux/interrupt.h>
#include <linux/list.h>
#include <linux/spinlock.h>

#define ENGINE_REGS ((void __iomem *)0xbe004000)
#define ENGINE_REG(off) (ENGINE_REGS + (off))
/* Offsets of the engine's registers from ENGINE_REGS. */
enum soc_engine_reg {
	REG_CDR_BASE = 0x080,
	REG_RDR_BASE = 0x084,
	REG_RING_CFG = 0x088,
	REG_RING_THRESH = 0x08c,
	REG_CDR_COUNT = 0x090,
	REG_RDR_COUNT = 0x094,
	REG_RING_PTRS = 0x098,
	REG_ENGINE_CFG = 0x100,
	REG_BUF_THRESH = 0x10c,
	REG_CLOCK = 0x1e8,
	REG_VERSION = 0x1fc,
	REG_INT_STAT = 0x204,
	REG_INT_CFG = 0x20c,
	REG_INT_ENABLE = 0x210,
	REG_INT_DISABLE = 0x214,
	REG_PRNG_CTRL = 0x304,
};

/* Values the driver writes to the registers above. */
enum soc_engine_value {
	ENGINE_VERSION = 0x5d, /* low byte of REG_VERSION */
	ENGINE_CFG_RESET = 3,
	ENGINE_CFG_RUN = 0x700,
	PRNG_CTRL_INIT = 2,
	INT_CFG_INIT = 0,
	CLOCK_ALL_ON = 0xf,
	RING_CFG_INIT = 0x7f,
	RING_THRESH_INIT = 0x3c000000,
	BUF_THRESH_INIT = 0x800080,
	INT_START_SOURCES = 0x30002, /* results and two engine error sources */
	CDR_COUNT_ONE = 1,           /* REG_CDR_COUNT: one more descriptor handed over */
};

/* The fields the driver reads from the registers above. */
enum soc_engine_field {
	VERSION_MASK = 0xff,     /* REG_VERSION: the engine's number */
	RDR_COUNT_MASK = 0xff,   /* REG_RDR_COUNT: results ready */
	RING_PTRS_MASK = 0xffff, /* REG_RING_PTRS: the rings' positions */
};

/* The CPU's config7 bit the engine's transfers need set. */
#define CONFIG7_ENGINE_BIT (1 << 8)
/* Every interrupt source; wider than an enum's int. */
#define INT_ALL 0xffffffffu

/* What a failed start returns; the device's module has always answered
 * with these rather than with error numbers. */
enum soc_start_result {
	START_IRQ_FAILED = 1,
	START_SETUP_FAILED = -1,
	START_REGISTER_FAILED = -3,
};

#define ENGINE_IRQ 19
#define INT_RESULTS 2
#define RING_SLOTS 128
#define RING_BYTES (RING_SLOTS * 32)
#define RNG_USED_START 4080
#define LENGTH_FIELD 0xfffff /* descriptor length: 20 bits */
#define DSC_HANDED_OVER (1u << 22)
#define DSC_FINISHED (1u << 23)
#define DSC_DONE 2u
#define DSC_ERROR(w0) (((w0) >> 16) & 0xff)
/* The driver's own error code for a result the engine never marked done. */
#define DSC_ERROR_NOT_DONE (0xffu << 16)
/* Word 0 as handed over: the engine starts on bit 0; AEAD also sets 0x10. */
#define DSC_CTRL_START 1u
#define DSC_CTRL_AEAD 0x10u

extern const int DSC_TYPE_ABLK, DSC_TYPE_AEAD, DSC_TYPE_PRNG;

/* Security association: what the engine reads for one request. */
struct soc_sa {
	u32 cmd0;
	u32 cmd1;
	u8 key[32];
	u8 inner[32]; /* HMAC inner chaining values */
	u8 outer[32]; /* HMAC outer chaining values */
	u8 rest[24];
};

struct soc_state {
	u8 iv[16];
	u32 word[2];
	u8 digest[32]; /* written by the engine */
};

struct soc_pool_entry {
	struct soc_sa sa;
	struct soc_state state;
};

struct soc_dsc {
	u32 w[8];
};

/* Per request, inside the request (36 bytes on the 32-bit target). */
struct soc_reqctx {
	struct list_head list;
	struct soc_pool_entry *entry;
	struct soc_state *state;
	dma_addr_t entry_dma;
	int contiguous;
	u32 status;
	struct crypto_async_request *req;
	u8 *bounce;
};

/* cmd0 fields */
#define CMD0_OP(x) ((x)&7)
#define CMD0_DECRYPT (1u << 3)
#define CMD0_FIXED 0xc0u
#define CMD0_CIPHER(c) ((u32)(c) << 8)
#define CMD0_HASH(h) ((u32)(h) << 12)
#define CMD0_ICV_WORDS(w) ((u32)(w) << 20)
#define CMD0_IV_FROM_STATE (2u << 24)
#define CMD0_HMAC (1u << 29)
#define CMD0_GET_HASH(c) (((c) >> 12) & 0xf)
#define CMD0_GET_ICV_WORDS(c) (((c) >> 20) & 0xf)
/* cmd1 fields */
#define CMD1_ENCRYPT_BITS 0x9u
#define CMD1_CBC (1u << 8)
#define CMD1_HMAC (1u << 12)
#define CMD1_HASHED_WORDS(n) ((u32)(n) << 16)
#define CMD1_KEYLEN_CODE(c) ((u32)(c) << 24)

#define CIPHER_3DES 1
#define CIPHER_AES 3
#define HASH_NONE 0xff
#define HASH_SHA256 3

/* Engine side: rings, submission, completion (soccrypto_ring.c). */
extern spinlock_t soc_ring_lock;
extern struct soc_dsc *soc_cdr;
extern unsigned int soc_write_idx, soc_read_idx;
extern struct dma_pool *soc_req_pool;
extern int soc_requested, soc_done, soc_scatters;
int soc_submit(struct soc_reqctx *rctx, const u32 *dsc, u32 type);
irqreturn_t soc_irq(int irq, void *dev);
void soc_complete(unsigned long data);

void soc_schedule_completion(void);
struct soc_dsc *soc_result_ring(dma_addr_t *dma);
dma_addr_t soc_command_ring_dma(void);

/* Algorithms (soccrypto_alg.c). */
int soc_register_algs(void);
void soc_unregister_algs(void);
/* IV bytes generated; the /proc text has always counted from 4080. */
extern unsigned int soc_rng_used;
#endif
