/* Touch-screen ADC driver: the controller as a four-channel ADC behind the
 * misc device "ts". */
#include <linux/errno.h>
#include <linux/fs.h>
#include <linux/miscdevice.h>
#include <linux/module.h>
#include <linux/uaccess.h>
#include <asm/bootinfo.h>
#include <asm/soc_spi.h>
#include "touchadc.h"

static int monitor_only;
module_param(monitor_only, int, 0);

static unsigned int power_state; /* power-down bits of the last conversion */

static u32 sample(const u8 *b)
{
	/* The result sits in the upper 13 bits of a big-endian pair: 0x12, 0x34 gives 0x1234 >> 3 =
	   0x246. The largest value is 0x1fff. */
	return (((u32)b[0] << 8 | b[1]) >> 3) & 0x1fff;
}

static int convert(unsigned int pd, struct touchadc_result *res)
{
	/* One buffer serves both directions. The first command, 0xa4, is passed as an argument and the
	   other three lie in the odd bytes; after the transfer each byte pair holds a result. The
	   commands have their two lowest bits clear, which is where pd goes: with pd 2, 0xa4 becomes
	   0xa6. */
	u8 buf[8] = {0, pd | 0xe4, 0, pd | 0xf4, 0, pd | 0x84, 0, 0};

	if (soc_spi_trans(1, 1, pd | 0xa4, sizeof(buf), buf) != sizeof(buf))
		return -EFAULT;
	/* The third and fourth results swap places relative to the commands. */
	res->value[0] = sample(&buf[0]);
	res->value[1] = sample(&buf[2]);
	/* So the 0x84 command lands in value[2] and 0xf4 in value[3]. */
	res->value[2] = sample(&buf[6]);
	res->value[3] = sample(&buf[4]);
	return 0;
}

static long touchadc_ioctl(struct file *file, unsigned int cmd, unsigned long arg)
{
	struct touchadc_result res;
	unsigned int pd;
	int err;

	switch (cmd) {
	case TOUCHADC_CONVERT:
		pd = 2;
		break;
	case TOUCHADC_CONVERT_POWERED:
		pd = 0;
		break;
	default:
		return -ENOTTY;
	}
	/* Waking from full power-down: the first conversion is not settled. */
	if (pd == 2 && power_state == 0) {
		err = convert(pd, &res);
		if (err)
			return err;
	}
	err = convert(pd, &res);
	if (err)
		return err;
	/* Updated only after success, so a failed call does not skip the extra conversion next time.
	   It starts at 0, so the first TOUCHADC_CONVERT after loading converts twice and an immediate
	   second one only once. */
	power_state = pd;
	return copy_to_user((void __user *)arg, &res, sizeof(res)) ? -EFAULT : 0;
}

static const struct file_operations touchadc_fops = {
	.owner = THIS_MODULE,
	.unlocked_ioctl = touchadc_ioctl,
	.compat_ioctl = touchadc_ioctl,
};

static struct miscdevice touchadc_miscdev = {
	.minor = MISC_DYNAMIC_MINOR,
	.name = "ts",
	.fops = &touchadc_fops,
};

static int __init touchadc_init(void)
{
	int err;

	if (hw_options & HW_OPT_HAS_LCD) {
		printk("touchadc: invalid HW_OPT_HAS_LCD\n");
		return -1;
	}
	if (!(hw_options & HW_OPT_HAS_TS_FOR_ADC)) {
		printk("touchadc: missing HW_OPT_HAS_TS_FOR_ADC\n");
		return -1;
	}
	monitor_only = 1;
	err = misc_register(&touchadc_miscdev);
	if (err)
		printk("touchadc: failed to register misc_register\n");
	return err;
}

static void __exit touchadc_exit(void)
{
	misc_deregister(&touchadc_miscdev);
}

module_init(touchadc_init);
module_exit(touchadc_exit);
MODULE_LICENSE("GPL");
