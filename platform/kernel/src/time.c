/* Time, processors and the board: jiffies the test sets, a virtual clock
 * that delays advance without sleeping, CP0 registers and board words. */
#include <linux/delay.h>
#include <linux/smp.h>
#include <asm/bootinfo.h>
#include <asm/mipsregs.h>
#include "internal.h"

volatile unsigned long jiffies;
unsigned long mips_machtype;
unsigned long hw_options;
unsigned int mips_hpt_frequency = 300000000;

/* Moved by the delay functions alone. jiffies is separate, so a loop that waits on jiffies does
   not end because of mdelay; the test has to set it. */
static unsigned long long clock_ns;
static unsigned int c0_config7;
static const int online_cpus = 2;

static void advance(unsigned long long ns)
{
	clock_ns += ns;
}

void __udelay(unsigned long usecs)
{
	/* The ULL factor makes the product 64 bits wide even where unsigned long has 32. */
	advance(usecs * 1000ULL);
}

void __ndelay(unsigned long nsecs)
{
	advance(nsecs);
}

void mdelay(unsigned long msecs)
{
	advance(msecs * 1000000ULL);
}

void msleep(unsigned int msecs)
{
	advance(msecs * 1000000ULL);
}

unsigned long msecs_to_jiffies(unsigned int ms)
{
	/* Rounds up, so a short wait does not become none. With HZ at 100 a jiffy is 10 ms: 1 ms gives
	   1, 11 ms gives 2 and 0 gives 0. */
	return (ms + 1000 / HZ - 1) / (1000 / HZ);
}

void kh_set_jiffies(unsigned long value)
{
	jiffies = value;
}

unsigned long long kh_clock_ns(void)
{
	return clock_ns;
}

unsigned int read_c0_config7(void)
{
	return c0_config7;
}

void write_c0_config7(unsigned int value)
{
	c0_config7 = value;
}

unsigned int kh_c0_config7(void)
{
	return c0_config7;
}

/* The cycle counter runs at half the processor clock of the virtual time. */
unsigned int read_c0_count(void)
{
	/* At 300000000 this is 300 counts per microsecond, so 10 ns give 3. Multiplying before
	   dividing keeps those fractions, and the cast makes the count wrap at 32 bits. */
	return (unsigned int)(clock_ns * (mips_hpt_frequency / 1000000) / 1000);
}

int on_each_cpu(smp_call_func_t func, void *info, int wait)
{
	int cpu;

	(void)wait;
	/* The calls run one after another in the caller and are finished on return, which is why wait
	   makes no difference. smp_processor_id answers 0 in each of them. */
	for (cpu = 0; cpu < online_cpus; cpu++)
		func(info);
	return 0;
}

int num_online_cpus(void)
{
	return online_cpus;
}

int smp_processor_id(void)
{
	return 0;
}

void kh_set_board(unsigned long machtype, unsigned long options)
{
	mips_machtype = machtype;
	hw_options = options;
}

void kh_reset_time(void)
{
	jiffies = 0;
	clock_ns = 0;
	c0_config7 = 0;
	mips_machtype = 0;
	hw_options = 0;
}

size_t strlcpy(char *dst, const char *src, size_t size)
{
	size_t n = strlen(src);

	if (size) {
		size_t k = n < size - 1 ? n : size - 1;
		memcpy(dst, src, k);
		dst[k] = 0;
	}
	/* The full source length is returned even when the copy was cut: "eth10" into 4 bytes stores
	   "eth" and returns 5, so a result of size or more means truncation. */
	return n;
}
