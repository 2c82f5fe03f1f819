/* A module that only exercises the stand-in: it exports what the tests
 * poke at and does on load what a start function typically does. */
#include <linux/errno.h>
#include <linux/gpio.h>
#include <linux/interrupt.h>
#include <linux/netdevice.h>
#include <linux/platform_device.h>
#include <linux/semaphore.h>
#include <linux/workqueue.h>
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

const struct khprobe_constant khprobe_constants[] = {
	{"EFAULT", EFAULT},
	{"EBUSY", EBUSY},
	{"EINVAL", EINVAL},
	{"ENOTTY", ENOTTY},
	{"EBADMSG", EBADMSG},
	{"EINPROGRESS", EINPROGRESS},
	{"WDIOC_GETSUPPORT", WDIOC_GETSUPPORT},
	{"IO_R_1", _IO('R', 1)},
	{NULL, 0},
};
EXPORT_SYMBOL(khprobe_constants);

static int panic_on_load;
module_param(panic_on_load, int, 0);

static void *held[2];
static int loads; /* zero at every load of a fresh image */
static struct work_struct work;
static int work_runs;
static struct platform_device *i2c_bus;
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
	tasklet_schedule(&tasklet);
	return IRQ_HANDLED;
}

static void work_fn(struct work_struct *w)
{
	work_runs++;
}

int khprobe_loads(void)
{
	return loads;
}
EXPORT_SYMBOL(khprobe_loads);

/* Queues the work item twice: the second is refused while it is pending. */
int khprobe_queue_work(void)
{
	return schedule_work(&work) + schedule_work(&work);
}
EXPORT_SYMBOL(khprobe_queue_work);

int khprobe_work_runs(void)
{
	return work_runs;
}
EXPORT_SYMBOL(khprobe_work_runs);

/* Takes a one-count semaphore twice (the second refused), then gives it
 * back twice: the second up() is a fault. */
int khprobe_semaphore_misuse(void)
{
	struct semaphore sem;
	int refused;

	sema_init(&sem, 1);
	refused = down_trylock(&sem) == 0 && down_trylock(&sem) == 1;
	up(&sem);
	up(&sem);
	return refused;
}
EXPORT_SYMBOL(khprobe_semaphore_misuse);

/* Wires a board as a switch driver would: an output line, an input line and
 * an I2C bus device with 20 bytes of platform data. */
int khprobe_wire_board(void)
{
	static const u8 data[20] = {3, 0, 0, 0, 4};
	int err = gpio_request(10, "sfp tx disable");

	if (err)
		return err;
	gpio_direction_output(10, 1);
	gpio_request(8, "sfp module detect");
	gpio_direction_input(8);
	i2c_bus = platform_device_register_data(NULL, "i2c-gpio", 0, data, sizeof(data));
	if (IS_ERR(i2c_bus))
		return PTR_ERR(i2c_bus);
	return gpio_get_value(8);
}
EXPORT_SYMBOL(khprobe_wire_board);

void khprobe_unwire_board(void)
{
	platform_device_unregister(i2c_bus);
	gpio_free(8);
	gpio_free(10);
}
EXPORT_SYMBOL(khprobe_unwire_board);

struct net_device *khprobe_netdev(const char *name)
{
	return dev_get_by_name(&init_net, name);
}
EXPORT_SYMBOL(khprobe_netdev);

int khprobe_tasklet_runs(void)
{
	return tasklet_runs;
}
EXPORT_SYMBOL(khprobe_tasklet_runs);

/* Reads a 32-bit value from user memory, as an ioctl would. */
int khprobe_get_user(const u32 __user *p, u32 *out)
{
	return get_user(*out, p);
}
EXPORT_SYMBOL(khprobe_get_user);

static int __init khprobe_init(void)
{
	static const u8 mac[6] = {0x00, 0x0c, 0x42, 0xab, 0xcd, 0xef};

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
	loads++;
	INIT_WORK(&work, work_fn);
	tasklet_init(&tasklet, tasklet_fn, 0);
	if (request_irq(7, probe_irq, 0, "khprobe", NULL)) {
		kfree(held[1]);
		kfree(held[0]);
		return -EBUSY;
	}
	printk(KERN_INFO "khprobe: up on %pM, %d%%\n", mac, 100);
	return 0;
}

static void __exit khprobe_exit(void)
{
	free_irq(7, NULL);
	tasklet_kill(&tasklet);
	cancel_work_sync(&work);
	kfree(held[1]);
	kfree(held[0]);
	printk("khprobe: down\n");
}

module_init(khprobe_init);
module_exit(khprobe_exit);
MODULE_LICENSE("GPL");
