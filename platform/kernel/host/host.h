/* What the stand-in's kernel half asks of its host half: memory below
 * 4 GiB, the log, device models, digests and the fault record. Plain C
 * types only, since the kernel half sees none of the host's headers. */
#ifndef PLATFORM_KERNEL_HOST_H
#define PLATFORM_KERNEL_HOST_H
#ifdef __cplusplus
extern "C" {
#endif

/* Arena. kind "kernel" is counted as the kernel's; "user" is the test's. */
void* kh_host_alloc(unsigned long size, unsigned long align, int zero, int counted);
void kh_host_free(const void* p);
int kh_host_is_mapped(unsigned long addr, unsigned long len);
int kh_host_is_poisoned(unsigned long addr, unsigned long len);
void kh_host_reset_memory(void);

void kh_host_log(const char* text);
int kh_host_vformat(char* buf, unsigned long size, const char* fmt, __builtin_va_list ap);
void kh_host_fault(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
int kh_host_should_fail(const char* service);
void kh_host_reset_record(void);

unsigned int kh_host_read32(unsigned long phys);
void kh_host_write32(unsigned long phys, unsigned int value);
void kh_host_reset_models(void);

void kh_host_random(void* buf, int n);

/* Module images: nonzero when the image of the named module was mapped
 * (its registrations have run). */
int kh_host_map_module(const char* name);
void kh_host_unmap_module(const char* name);

/* Digests for the software hashes: kind 0 md5, 1 sha1, 2 sha256. */
int kh_host_hash_kind(const char* name);
unsigned int kh_host_hash_size(int kind, int what); /* 0 digest, 1 block, 2 exported state, 3 context */
void kh_host_hash_init(int kind, void* ctx);
void kh_host_hash_update(int kind, void* ctx, const void* data, unsigned long len);
void kh_host_hash_final(int kind, void* ctx, void* out);
void kh_host_hash_export(int kind, const void* ctx, void* out);

#ifdef __cplusplus
}
#endif
#endif
