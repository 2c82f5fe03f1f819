/* Misc character devices, the harness's open files on them, and /proc. */
#include <linux/miscdevice.h>
#include <linux/proc_fs.h>
#include "internal.h"

#define MAX_MISC 8
#define MAX_FILES 8
#define MAX_DYNAMIC_MINOR 64

static struct miscdevice *miscs[MAX_MISC];
static struct proc_dir_entry *procs;

/* An open file together with the inode its handlers receive. The slots are static, so a pointer
   stays addressable after release but may then belong to a later open. */
struct kh_file {
	struct file file;
	struct inode inode;
	struct miscdevice *misc;
	int open;
};
static struct kh_file files[MAX_FILES];

int misc_register(struct miscdevice *misc)
{
	int i, free_slot = -1, dynamic = MAX_DYNAMIC_MINOR - 1;

	if (kh_host_should_fail("misc_register"))
		return -EBUSY;
	/* The scan goes on after a free slot is found, because a duplicate device or minor may sit in
	   a later one. */
	for (i = 0; i < MAX_MISC; i++) {
		if (!miscs[i]) {
			if (free_slot < 0)
				free_slot = i;
			continue;
		}
		if (miscs[i] == misc || miscs[i]->minor == misc->minor)
			return -EBUSY;
	}
	if (free_slot < 0)
		return -EBUSY;
	if (misc->minor == MISC_DYNAMIC_MINOR) {
		/* The highest minor no device holds: a step down starts the search
		 * over, since a slot already passed may hold the lower number. */
		for (i = 0; i < MAX_MISC; i++)
			if (miscs[i] && miscs[i]->minor == dynamic) {
				dynamic--;
				/* The loop's increment turns this into slot 0. With minor 62 in slot 0 and 63 in
				   slot 1, slot 1 lowers the number to 62 and the second pass lowers it to 61. */
				i = -1;
			}
		/* Written into the caller's structure and not restored by misc_deregister, so registering
		   it again asks for this same number. */
		misc->minor = dynamic;
	}
	miscs[free_slot] = misc;
	return 0;
}

int misc_deregister(struct miscdevice *misc)
{
	int i;

	for (i = 0; i < MAX_MISC; i++) {
		if (miscs[i] == misc) {
			/* Open files are not touched: they keep the f_op taken at open, so that table must
			   outlive them. */
			miscs[i] = NULL;
			return 0;
		}
	}
	kh_fault("misc_deregister of %s that is not registered", misc->name);
	return -EINVAL;
}

static struct miscdevice *misc_named(const char *name)
{
	int i;

	for (i = 0; i < MAX_MISC; i++)
		if (miscs[i] && !strcmp(miscs[i]->name, name))
			return miscs[i];
	return NULL;
}

int kh_misc_minor(const char *name)
{
	struct miscdevice *m = misc_named(name);
	return m ? m->minor : -1;
}

/* An unknown device and an unknown operation name both give 0, just as an empty slot does. */
int kh_misc_has_op(const char *name, const char *op)
{
	struct miscdevice *m = misc_named(name);
	const struct file_operations *f;

	if (!m)
		return 0;
	f = m->fops;
	if (!strcmp(op, "read"))
		return f->read != NULL;
	if (!strcmp(op, "write"))
		return f->write != NULL;
	if (!strcmp(op, "ioctl"))
		return f->unlocked_ioctl != NULL;
	if (!strcmp(op, "compat_ioctl"))
		return f->compat_ioctl != NULL;
	if (!strcmp(op, "open"))
		return f->open != NULL;
	if (!strcmp(op, "release"))
		return f->release != NULL;
	return 0;
}

struct kh_file *kh_misc_open(const char *name, int *result)
{
	struct miscdevice *m = misc_named(name);
	struct kh_file *f = NULL;
	int i, ret = 0;

	if (!m) {
		*result = -ENODEV;
		return NULL;
	}
	for (i = 0; i < MAX_FILES && !f; i++)
		if (!files[i].open)
			f = &files[i];
	if (!f) {
		*result = -ENFILE;
		return NULL;
	}
	memset(f, 0, sizeof(*f));
	f->misc = m;
	f->file.f_op = m->fops;
	/* Set before the open handler runs, so the handler can reach its miscdevice and replace the
	   pointer with its own data. */
	f->file.private_data = m;
	/* Major 10 above 20 bits of minor: minor 63 gives 0xa0003f. */
	f->inode.i_rdev = (10u << 20) | (unsigned)m->minor;
	if (m->fops->open)
		ret = m->fops->open(&f->inode, &f->file);
	*result = ret;
	if (ret)
		return NULL;
	/* Marked only after the handler succeeds, so a refused open leaves the slot free and the error
	   in *result. */
	f->open = 1;
	return f;
}

long kh_file_ioctl(struct kh_file *f, unsigned int cmd, unsigned long arg)
{
	if (!f->file.f_op->unlocked_ioctl)
		return -ENOTTY;
	return f->file.f_op->unlocked_ioctl(&f->file, cmd, arg);
}

long kh_file_write(struct kh_file *f, const void *buf, unsigned long len)
{
	if (!f->file.f_op->write)
		return -EINVAL;
	/* The handler gets the file's own position; nothing here advances it. */
	return f->file.f_op->write(&f->file, buf, len, &f->file.f_pos);
}

int kh_file_release(struct kh_file *f)
{
	int ret = 0;

	if (f->file.f_op->release)
		ret = f->file.f_op->release(&f->inode, &f->file);
	/* The slot is freed even when the release handler returns an error. */
	f->open = 0;
	return ret;
}

/* The entry comes back without a read handler; the caller sets read_proc and data afterwards. The
   name is kept by pointer. */
struct proc_dir_entry *create_proc_entry(const char *name, umode_t mode, struct proc_dir_entry *parent)
{
	struct proc_dir_entry *e;

	if (kh_host_should_fail("create_proc_entry"))
		return NULL;
	e = kh_host_alloc(sizeof(*e), 16, 1, 1);
	if (!e)
		return NULL;
	e->name = name;
	e->mode = mode;
	e->parent = parent;
	e->next = procs;
	procs = e;
	return e;
}

void remove_proc_entry(const char *name, struct proc_dir_entry *parent)
{
	struct proc_dir_entry **p;

	for (p = &procs; *p; p = &(*p)->next) {
		if (!strcmp((*p)->name, name) && (*p)->parent == parent) {
			/* Saved first, because the next line overwrites the link that p points at. */
			struct proc_dir_entry *e = *p;
			*p = e->next;
			kh_host_free(e);
			return;
		}
	}
	kh_fault("remove_proc_entry of %s that does not exist", name);
}

/* Matches by name alone, whatever the parent; among equal names the newest entry wins. */
static struct proc_dir_entry *proc_named(const char *name)
{
	struct proc_dir_entry *e;

	for (e = procs; e; e = e->next)
		if (!strcmp(e->name, name))
			return e;
	return NULL;
}

int kh_proc_mode(const char *name)
{
	struct proc_dir_entry *e = proc_named(name);
	return e ? e->mode : -1;
}

/* A read as the 3.x proc layer does it: a page-sized buffer. */
int kh_proc_read(const char *name, char *buf, int size, long offset)
{
	struct proc_dir_entry *e = proc_named(name);
	char *page, *start = NULL;
	int eof = 0, n;

	if (!e || !e->read_proc)
		return -1;
	page = kh_host_alloc(4096, 16, 1, 0);
	n = e->read_proc(page, &start, (off_t)offset, 4096, &eof, e->data);
	/* A handler that returns 100 for a size of 40 yields 40 bytes and a result of 40. Zero and
	   negative results pass through with nothing copied. */
	if (n > size)
		n = size;
	if (n > 0)
		memcpy(buf, page, n);
	kh_host_free(page);
	return n;
}

/* Forgets devices, files and entries without calling release handlers or freeing the proc entries. */
void kh_reset_chardevs(void)
{
	memset(miscs, 0, sizeof(miscs));
	memset(files, 0, sizeof(files));
	procs = NULL;
}
