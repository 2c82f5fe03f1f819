/* The harness's side of the kernel stand-in: what a test does to the
 * simulated kernel (load modules, deliver interrupts, open devices, set the
 * clock, inject failures) and what it reads back (the log, faults, leaks).
 * Plain C, so both the C++ tests and C helpers can use it. */
#ifndef PLATFORM_KERNEL_HARNESS_H
#define PLATFORM_KERNEL_HARNESS_H
#ifdef __cplusplus
extern "C" {
#endif

/* Forgets every module, device, allocation, fault and log line; the next
 * test starts from a freshly booted kernel. */
void kh_reset(void);

/* Modules, by name. kh_module_load returns the start function's result, or
 * KH_PANICKED when it stopped the kernel. A module built as an image (see
 * wardex_kernel_module) is mapped afresh at every load, with zeroed static
 * data; args sets its parameters first, as "name=value name=value". */
#define KH_PANICKED (-100000)
int kh_module_load(const char* name);
int kh_module_load_args(const char* name, const char* args);
void kh_module_unload(const char* name);
int kh_module_is_loaded(const char* name);
void* kh_symbol(const char* name); /* NULL unless its module is loaded */
int* kh_param_int(const char* module, const char* name);

/* The kernel log of this test: printk lines as written, level prefix included. */
const char* kh_log(void);
void kh_log_clear(void);

/* Faults the stand-in saw: lock misuse, bad frees, leaks in a destroyed
 * pool, register accesses nobody answers, BUG()s. */
int kh_fault_count(void);
const char* kh_faults(void);

/* Time. */
void kh_set_jiffies(unsigned long value);
unsigned long long kh_clock_ns(void); /* advanced by delays */

/* Memory: bytes and blocks still allocated from the arena. */
unsigned long kh_live_bytes(void);
unsigned long kh_live_blocks(void);
/* The nth call (1 = the next) of the named service fails: "alloc" (every
 * arena allocation), "request_irq", "create_proc_entry", "misc_register",
 * "crypto_register_alg", "led_classdev_register", "led_trigger_register",
 * "gpio_request", "platform_device_register". 0 clears it. */
void kh_fail_nth(const char* service, int nth);
/* Memory for a test to use as user-space buffers or requests: from the
 * arena, but not counted as the kernel's. */
void* kh_user_alloc(unsigned long size);
void kh_user_free(void* p);
/* User copies touching [p, p + len) fail as with an unmapped page. */
void kh_poison_user(const void* p, unsigned long len);

/* Interrupts, tasklets and work: the models raise lines, the test decides
 * when handlers run. kh_run_pending delivers raised enabled interrupts,
 * then runs tasklets and work items, until nothing is left; it returns how
 * many handler, tasklet and work calls it made. */
void kh_irq_raise(unsigned int irq);
int kh_irq_is_requested(unsigned int irq);
int kh_run_pending(void);
unsigned int kh_c0_config7(void);

/* Random bytes handed out so far, in order. */
unsigned long kh_random_taken(void* buf, unsigned long size);

/* Character devices. */
struct kh_file;
struct kh_file* kh_misc_open(const char* name, int* result);
long kh_file_ioctl(struct kh_file* f, unsigned int cmd, unsigned long arg);
long kh_file_write(struct kh_file* f, const void* buf, unsigned long len);
int kh_file_release(struct kh_file* f);
int kh_misc_minor(const char* name); /* -1 when not registered */
int kh_misc_has_op(const char* name, const char* op);

/* /proc. kh_proc_read returns the byte count or -1 when there is no entry. */
int kh_proc_read(const char* name, char* buf, int size, long offset);
int kh_proc_mode(const char* name);

/* LEDs: the harness makes plain LEDs, binds them to triggers, and sets the
 * brightness of any LED device as user space would. */
int kh_led_add(const char* name);
int kh_led_brightness(const char* name); /* -1 when absent */
int kh_led_set(const char* name, int brightness);
int kh_led_bind(const char* led, const char* trigger);
int kh_led_trigger_exists(const char* trigger);
int kh_led_trigger_add(const char* trigger); /* one that no module owns */
int kh_led_exists(const char* name);

/* Board and GPIO. */
void kh_set_board(unsigned long machtype, unsigned long options);
void kh_gpio_input(unsigned int gpio, int level);
int kh_gpio_level(unsigned int gpio);
int kh_gpio_is_requested(unsigned int gpio);

/* Platform devices and network devices. */
int kh_platform_device_count(const char* name);
const void* kh_platform_data(const char* name, int id, unsigned long* size);
void* kh_netdev_add(const char* name);

#ifdef __cplusplus
}
#endif
#endif
