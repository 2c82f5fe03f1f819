/* Watchdog driver: timer 1 of the SoC behind the standard watchdog device. */
#include <linux/errno.h>
#include <linux/fs.h>
#include <linux/miscdevice.h>
#include <linux/module.h>
#include <linux/semaphore.h>
#include <linux/smp.h>
#include <linux/uaccess.h>
#include <linux/watchdog.h>
#include <asm/io.h>
#include "socwatchdog.h"

#define SYSCTL(off) ((void __iomem *)(0xbe000000 + (off)))
#define RESET_STATUS 0x038
#define RESET_BY_WATCHDOG (1u << 1)
#define RESET_BY_OTHER (1u << 2)
#define TIMER_STATUS 0x100
#define TIMER1_RESTART 0x200
#define TIMER1_CTRL 0x120
#define TIMER1_LOAD 0x124
#define TIMER_ENABLE (1u << 7)
#define WDT_PRESCALER 1000
#define WDT_LOAD 15000

static const struct watchdog_info soc_wdt_info = {
	.options = WDIOF_KEEPALIVEPING,
	.firmware_version = 0,
	.identity = "SoC WDT",
};

static struct semaphore open_sem; /* one opener at a time */
static int expect_close;          /* 'V' written: closing stops the timer */

static void nothing(void *info)
{
}

/* Runs an empty function on every CPU and waits for all of them before feeding the timer. A CPU
   stuck with interrupts off never answers, so the timer is not fed and the hang ends in a reset.
   Because it waits, it must not be called with interrupts disabled. */
static void soc_wdt_restart(void)
{
	on_each_cpu(nothing, NULL, 1);
	iowrite32(TIMER1_RESTART, SYSCTL(TIMER_STATUS));
}

static int soc_wdt_open(struct inode *inode, struct file *file)
{
	u32 ctrl;

	/* A second opener gets EBUSY at once instead of sleeping until the first one closes. */
	if (down_trylock(&open_sem))
		return -EBUSY;
	printk("soc_wdt_enable\n");
	ctrl = ioread32(SYSCTL(TIMER1_CTRL));
	/* The prescaler goes into the upper 16 bits. The lower half is kept, including the enable bit,
	   so a timer left running by an earlier close keeps running. */
	iowrite32((ctrl & 0xffff) | (WDT_PRESCALER << 16), SYSCTL(TIMER1_CTRL));
	iowrite32(WDT_LOAD, SYSCTL(TIMER1_LOAD));
	soc_wdt_restart();
	/* Enabled last, once prescaler and load are set and the timer is restarted. */
	iowrite32(ioread32(SYSCTL(TIMER1_CTRL)) | TIMER_ENABLE, SYSCTL(TIMER1_CTRL));
	expect_close = 0;
	return 0;
}

static ssize_t soc_wdt_write(struct file *file, const char __user *buf, size_t len, loff_t *ppos)
{
	size_t i;

	if (!len)
		return 0;
	soc_wdt_restart();
	/* Each write that isn't empty starts afresh, so only the latest one counts: "V" followed by
	   "x" and a close leaves the timer running. */
	expect_close = 0;
	for (i = 0; i < len; i++) {
		char c;
		if (get_user(c, buf + i))
			return -EFAULT;
		if (c == 'V')
			expect_close = 1;
	}
	return len;
}

static int soc_wdt_reset_cause(void)
{
	u32 status = ioread32(SYSCTL(RESET_STATUS));

	/* The answer comes from the value read before this write. If both bits were set, the watchdog
	   wins and the result is 2. */
	iowrite32(status | RESET_BY_WATCHDOG | RESET_BY_OTHER, SYSCTL(RESET_STATUS));
	if (status & RESET_BY_WATCHDOG)
		return 2;
	return (status & RESET_BY_OTHER) ? -1 : 0;
}

static long soc_wdt_ioctl(struct file *file, unsigned int cmd, unsigned long arg)
{
	void __user *argp = (void __user *)arg;

	switch (cmd) {
	case WDIOC_GETSUPPORT:
		return copy_to_user(argp, &soc_wdt_info, sizeof(soc_wdt_info)) ? -EFAULT : 0;
	case WDIOC_KEEPALIVE:
		soc_wdt_restart();
		return 0;
	case WDIOC_GETTIMEOUT:
		return put_user(WDT_LOAD, (int __user *)argp) ? -EFAULT : 0;
	case SOC_WDT_GETRESETCAUSE:
		return soc_wdt_reset_cause();
	}
	return -ENOTTY;
}

static int soc_wdt_release(struct inode *inode, struct file *file)
{
	if (expect_close) {
		printk("soc_wdt_disable\n");
		iowrite32(ioread32(SYSCTL(TIMER1_CTRL)) & ~TIMER_ENABLE, SYSCTL(TIMER1_CTRL));
	}
	/* Released only after the timer is stopped, so this close cannot switch off the timer of the
	   next opener. */
	up(&open_sem);
	return 0;
}

static const struct file_operations soc_wdt_fops = {
	.owner = THIS_MODULE,
	.write = soc_wdt_write,
	.unlocked_ioctl = soc_wdt_ioctl,
	.open = soc_wdt_open,
	.release = soc_wdt_release,
};

static struct miscdevice soc_wdt_miscdev = {
	.minor = WATCHDOG_MINOR,
	.name = "watchdog",
	.fops = &soc_wdt_fops,
};

static int __init soc_wdt_init(void)
{
	/* The semaphore must be ready before registration, since the device can be opened from then
	   on. */
	sema_init(&open_sem, 1);
	return misc_register(&soc_wdt_miscdev);
}

/* A running timer is left running: the system resets unless fed. */
static void __exit soc_wdt_exit(void)
{
	misc_deregister(&soc_wdt_miscdev);
}

module_init(soc_wdt_init);
module_exit(soc_wdt_exit);
MODULE_LICENSE("GPL");
