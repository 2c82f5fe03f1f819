/*
 * Shapes of an open file, its inode and the table of operations a driver fills in, with two
 * helpers for devices that cannot seek.
 */
#ifndef _LINUX_FS_H
#define _LINUX_FS_H
#include <linux/types.h>
struct module;
struct inode {
	unsigned int i_rdev;
	void *i_private;
};
struct file {
	unsigned int f_flags;
	loff_t f_pos;
	void *private_data;
	const struct file_operations *f_op;
};
struct file_operations {
	struct module *owner;
	loff_t (*llseek)(struct file *, loff_t, int);
	ssize_t (*read)(struct file *, char __user *, size_t, loff_t *);
	ssize_t (*write)(struct file *, const char __user *, size_t, loff_t *);
	long (*unlocked_ioctl)(struct file *, unsigned int, unsigned long);
	long (*compat_ioctl)(struct file *, unsigned int, unsigned long);
	int (*open)(struct inode *, struct file *);
	int (*release)(struct inode *, struct file *);
};
static inline loff_t no_llseek(struct file *f, loff_t o, int w)
{
	(void)f;
	(void)o;
	(void)w;
	/* -29 is ESPIPE; the file position stays as it was. */
	return -29;
}
static inline int nonseekable_open(struct inode *i, struct file *f)
{
	(void)i;
	(void)f;
	/* Succeeds without marking f in any way. */
	return 0;
}
#endif
