/* A module that only exercises the stand-in: it exports what the tests
 * poke at and does on load what a start function typically does. */
#include <linux/errno.h>
#include <linux/interrupt.h>
#include <linux/ioctl.h>
#include <linux/module.h>
#include <linux/slab.h>
#include <linux/spinlock.h>
#include <linux/uaccess.h>
#include <linux/watchdog.h>

struct khprobe_constant {
	const char *name;
	long value;
};

/* The values come from the kernel headers this module is built with; a NULL name ends the table. */
const struct khprobe_constant khprobe_constants[] = {
	{ "EFAULT", EFAULT },
	{ "EBUSY", EBUSY },
	{ "EINVAL", EINVAL },
	{ "ENOTTY", ENOTTY },
	{ "EBADMSG", EBADMSG },
	{ "EINPROGRESS", EINPROGRESS },
	{ "WDIOC_GETSUPPORT", WDIOC_GETSUPPORT },
	{ "IO_R_1", _IO('R', 1) },
	{ NULL, 0 },
};
EXPORT_SYMBOL(khprobe_constants);

static int panic_on_load;
module_param(panic_on_load, int, 0);

static void *held[2];
static DEFINE_SPINLOCK(shared_lock);
static struct tasklet_struct tasklet;
static int tasklet_runs;

static void tasklet_fn(unsigned long data)
{
	tasklet_runs++;
	spin_lock_bh(&shared_lock);
	spin_unlock_bh(&shared_lock);
}

static irqreturn_t probe_irq(int irq, void *dev)
{
	spin_lock(&shared_lock);
	spin_unlock(&shared_lock);
	/* Scheduling a tasklet that is still pending does nothing, so two interrupts before it runs
	   add one to tasklet_runs. */
	tasklet_schedule(&tasklet);
	return IRQ_HANDLED;
}

int khprobe_tasklet_runs(void)
{
	return tasklet_runs;
}
EXPORT_SYMBOL(khprobe_tasklet_runs);

/* Reads a 32-bit value from user memory, as an ioctl would. */
int khprobe_get_user(const u32 __user *p, u32 *out)
{
	/* get_user is a macro that assigns to its first argument, hence *out; it gives 0 or -EFAULT. */
	return get_user(*out, p);
}
EXPORT_SYMBOL(khprobe_get_user);

static int __init khprobe_init(void)
{
	static const u8 mac[6] = { 0x00, 0x0c, 0x42, 0xab, 0xcd, 0xef };

	if (panic_on_load)
		panic("khprobe: asked to stop %d\n", panic_on_load);
	held[0] = kmalloc(100, GFP_KERNEL);
	if (!held[0])
		return -ENOMEM;
	held[1] = kzalloc(200, GFP_KERNEL);
	if (!held[1]) {
		kfree(held[0]);
		return -ENOMEM;
	}
	/* Must come before request_irq, since the handler may run as soon as the line is requested,
	   and it schedules this tasklet. */
	tasklet_init(&tasklet, tasklet_fn, 0);
	if (request_irq(7, probe_irq, 0, "khprobe", NULL)) {
		/* The exit function does not run after a failed init, so this branch gives back both
		   buffers itself. */
		kfree(held[1]);
		kfree(held[0]);
		return -EBUSY;
	}
	printk(KERN_INFO "khprobe: up on %pM, %d%%\n", mac, 100);
	return 0;
}

static void __exit khprobe_exit(void)
{
	/* The interrupt goes first: a later one could schedule the tasklet again after tasklet_kill. */
	free_irq(7, NULL);
	tasklet_kill(&tasklet);
	kfree(held[1]);
	kfree(held[0]);
	printk("khprobe: down\n");
}

module_init(khprobe_init);
module_exit(khprobe_exit);
MODULE_LICENSE("GPL");
