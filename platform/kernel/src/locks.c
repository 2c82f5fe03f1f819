/* Interrupt state, spin locks, reader-writer locks and semaphores, with the
 * checks a lock validator would make. The stand-in runs one thread, so a
 * lock found held is a fault (on the target it would deadlock). */
#include <linux/semaphore.h>
#include <linux/spinlock.h>
#include "internal.h"

/* Tracks interrupt and bottom-half state in counters and models locks as flags and counts,
   reporting misuse through kh_fault. The spin lock variants change the interrupt or bottom-half
   state before taking the lock and undo both in reverse order. take also notes on the lock which
   contexts have used it, so a dangerous mix is reported even when no deadlock happened in this
   run. */
static int irq_disabled; /* nesting of local_irq_save and friends */
static int bh_disabled;
static int hardirq;

int kh_in_hardirq(void)
{
	return hardirq;
}

/* Calls must come in pairs, on then off, because the interrupt depth is counted: a handler runs
   with interrupts disabled. */
void kh_set_hardirq(int on)
{
	hardirq = on;
	if (on)
		irq_disabled++;
	else
		irq_disabled--;
}

/* Returns the depth before the increment. Nested saves return 0 and then 1, and restoring 1 and
   then 0 brings interrupts back only at the outermost level. */
unsigned long kh_irq_save(void)
{
	return (unsigned long)irq_disabled++;
}

void kh_irq_restore(unsigned long flags)
{
	irq_disabled = (int)flags;
}

void local_irq_disable(void)
{
	irq_disabled++;
}

/* Drops every level of nesting, unlike kh_irq_restore, so spin_unlock_irq inside an irqsave
   section turns interrupts on. */
void local_irq_enable(void)
{
	irq_disabled = 0;
}

int irqs_disabled(void)
{
	return irq_disabled > 0;
}

void local_bh_disable(void)
{
	bh_disabled++;
}

void local_bh_enable(void)
{
	bh_disabled--;
}

int in_irq(void)
{
	return hardirq;
}

int in_interrupt(void)
{
	/* Also true in tasklets, which run with bottom halves disabled. */
	return hardirq || bh_disabled;
}

void kh_spin_lock_init(spinlock_t *lock, const char *name)
{
	spinlock_t fresh = __SPIN_LOCK_UNLOCKED(x);

	*lock = fresh;
	lock->name = name;
}

static void take(spinlock_t *lock)
{
	if (lock->held)
		kh_fault("spin lock %s taken while held", lock->name);
	lock->held = 1;
	/* On the target, a handler could interrupt the holder of a lock taken with interrupts on, then
	   spin on it forever. A lock taken outside a handler with interrupts off sets neither flag, as
	   that cannot happen there. The two uses may be far apart; the second to occur triggers the
	   report, once per lock. */
	if (hardirq)
		lock->in_hardirq = 1;
	else if (!irq_disabled)
		lock->with_irqs_on = 1;
	if (lock->in_hardirq && lock->with_irqs_on && !lock->reported) {
		lock->reported = 1;
		kh_fault("spin lock %s used in an interrupt handler and elsewhere with interrupts enabled", lock->name);
	}
}

static void give(spinlock_t *lock)
{
	if (!lock->held)
		kh_fault("spin lock %s released while not held", lock->name);
	lock->held = 0;
}

void spin_lock(spinlock_t *lock)
{
	take(lock);
}

void spin_unlock(spinlock_t *lock)
{
	give(lock);
}

void _raw_spin_lock_bh(spinlock_t *lock)
{
	local_bh_disable();
	take(lock);
}

void _raw_spin_unlock_bh(spinlock_t *lock)
{
	give(lock);
	local_bh_enable();
}

void spin_lock_irq(spinlock_t *lock)
{
	local_irq_disable();
	take(lock);
}

void spin_unlock_irq(spinlock_t *lock)
{
	give(lock);
	local_irq_enable();
}

unsigned long kh_spin_lock_irqsave(spinlock_t *lock)
{
	unsigned long flags = kh_irq_save();

	take(lock);
	return flags;
}

void spin_unlock_irqrestore(spinlock_t *lock, unsigned long flags)
{
	give(lock);
	kh_irq_restore(flags);
}

void read_lock(rwlock_t *lock)
{
	if (lock->writer)
		kh_fault("read lock %s taken while write-held", lock->name);
	lock->readers++;
}

void read_unlock(rwlock_t *lock)
{
	if (lock->readers <= 0)
		kh_fault("read lock %s released while not held", lock->name);
	lock->readers--;
}

void write_lock(rwlock_t *lock)
{
	if (lock->writer || lock->readers)
		kh_fault("write lock %s taken while held", lock->name);
	lock->writer = 1;
}

void write_unlock(rwlock_t *lock)
{
	if (!lock->writer)
		kh_fault("write lock %s released while not held", lock->name);
	lock->writer = 0;
}

void sema_init(struct semaphore *sem, int count)
{
	sem->count = count;
	/* The starting count is also the ceiling, which lets up() detect a release without a matching
	   down(). */
	sem->limit = count;
}

int down_trylock(struct semaphore *sem)
{
	/* Returns 1 on failure and 0 on success, the opposite of spin_trylock. */
	if (sem->count <= 0)
		return 1;
	sem->count--;
	return 0;
}

void down(struct semaphore *sem)
{
	if (down_trylock(sem))
		kh_fault("down() on a semaphore nobody else can release");
}

/* Never returns -EINTR, as nothing here delivers signals. */
int down_interruptible(struct semaphore *sem)
{
	down(sem);
	return 0;
}

void up(struct semaphore *sem)
{
	if (sem->count >= sem->limit)
		kh_fault("up() on a semaphore that was not taken");
	sem->count++;
}

void kh_reset_locks(void)
{
	irq_disabled = 0;
	bh_disabled = 0;
	hardirq = 0;
}
