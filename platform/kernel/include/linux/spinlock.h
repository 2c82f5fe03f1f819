/* Spin locks with held-state checks: taking a lock that is held, releasing
 * one that is not, and using a lock both in an interrupt handler and with
 * interrupts enabled elsewhere are each reported as a fault. */
#ifndef _LINUX_SPINLOCK_H
#define _LINUX_SPINLOCK_H
#include <linux/types.h>
#include <linux/irqflags.h>
/* The two flags below record where the lock has been taken. Both being set is the deadlock case: a
   handler could interrupt the holder on the same processor and spin for a lock that cannot be
   released. */
typedef struct {
	int held;
	unsigned char in_hardirq;   /* taken inside an interrupt handler */
	unsigned char with_irqs_on; /* taken outside one with interrupts enabled */
	unsigned char reported;
	const char *name;
} spinlock_t;
/* Positional values: four zeros, then the name, so the order has to follow the fields of
   spinlock_t. */
#define __SPIN_LOCK_UNLOCKED(n)                                                                                        \
	{                                                                                                                  \
		0, 0, 0, 0, #n                                                                                                 \
	}
#define DEFINE_SPINLOCK(n) spinlock_t n = __SPIN_LOCK_UNLOCKED(n)
void kh_spin_lock_init(spinlock_t *lock, const char *name);
/* A macro so that the lock is named after the argument's text: spin_lock_init(&p->lock) names it
   "&p->lock". */
#define spin_lock_init(l) kh_spin_lock_init(l, #l)
void spin_lock(spinlock_t *lock);
void spin_unlock(spinlock_t *lock);
void _raw_spin_lock_bh(spinlock_t *lock);
void _raw_spin_unlock_bh(spinlock_t *lock);
#define spin_lock_bh(l) _raw_spin_lock_bh(l)
#define spin_unlock_bh(l) _raw_spin_unlock_bh(l)
void spin_lock_irq(spinlock_t *lock);
/* In the kernel this enables interrupts whatever their state was before, so code that may run with
   them disabled uses the irqsave pair instead. */
void spin_unlock_irq(spinlock_t *lock);
unsigned long kh_spin_lock_irqsave(spinlock_t *lock);
void spin_unlock_irqrestore(spinlock_t *lock, unsigned long flags);
/* A macro because it assigns to the caller's variable: flags is passed by name, as an unsigned
   long, and goes back to spin_unlock_irqrestore unchanged. */
#define spin_lock_irqsave(l, flags) ((flags) = kh_spin_lock_irqsave(l))

/* Reader-writer locks: many readers or one writer. */
typedef struct {
	int readers;
	int writer;
	const char *name;
} rwlock_t;
/* Positional as well: no readers, no writer, then the name. */
#define __RW_LOCK_UNLOCKED(n)                                                                                          \
	{                                                                                                                  \
		0, 0, #n                                                                                                       \
	}
#define DEFINE_RWLOCK(n) rwlock_t n = __RW_LOCK_UNLOCKED(n)
/* Plain assignments that forget any holder, so it must not be run on a lock in use. The argument
   is evaluated three times. */
#define rwlock_init(l)                                                                                                 \
	do {                                                                                                               \
		(l)->readers = 0;                                                                                              \
		(l)->writer = 0;                                                                                               \
		(l)->name = #l;                                                                                                \
	} while (0)
void read_lock(rwlock_t *lock);
void read_unlock(rwlock_t *lock);
void write_lock(rwlock_t *lock);
void write_unlock(rwlock_t *lock);
/* Interrupts go off first; otherwise a handler on this processor could arrive just after the lock
   is taken and wait on it for ever. */
#define write_lock_irqsave(l, flags)                                                                                   \
	do {                                                                                                               \
		local_irq_save(flags);                                                                                         \
		write_lock(l);                                                                                                 \
	} while (0)
/* The reverse order for the same reason: the lock is released before interrupts can come back. */
#define write_unlock_irqrestore(l, flags)                                                                              \
	do {                                                                                                               \
		write_unlock(l);                                                                                               \
		local_irq_restore(flags);                                                                                      \
	} while (0)
#endif
