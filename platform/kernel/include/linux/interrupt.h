/* Interrupts and tasklets. Handlers and tasklets run only when the harness
 * delivers them (kh_run_pending), so a test decides when they happen. */
#ifndef _LINUX_INTERRUPT_H
#define _LINUX_INTERRUPT_H
#include <linux/types.h>
#include <linux/irqflags.h>
typedef enum irqreturn { IRQ_NONE = 0, IRQ_HANDLED = 1, IRQ_WAKE_THREAD = 2 } irqreturn_t;
typedef irqreturn_t (*irq_handler_t)(int irq, void *dev);
#define IRQF_SHARED 0x80
int request_threaded_irq(unsigned int irq, irq_handler_t handler, irq_handler_t thread_fn, unsigned long flags,
	const char *name, void *dev);
/* Passes 0 as thread_fn, so the whole interrupt has to be dealt with in handler itself. */
static inline int request_irq(unsigned int irq, irq_handler_t handler, unsigned long flags, const char *name, void *dev)
{
	return request_threaded_irq(irq, handler, 0, flags, name, dev);
}
void free_irq(unsigned int irq, void *dev);
void disable_irq(unsigned int irq);
void enable_irq(unsigned int irq);

/* A bit number, not a mask: users shift 1UL by it. */
#define TASKLET_STATE_SCHED 0
struct tasklet_struct {
	struct tasklet_struct *next;
	unsigned long state; /* bit 0: scheduled */
	int count;           /* 0 = enabled */
	int killed;
	void (*func)(unsigned long);
	unsigned long data;
};
void tasklet_init(struct tasklet_struct *t, void (*func)(unsigned long), unsigned long data);
void __tasklet_schedule(struct tasklet_struct *t);
/* Queues a tasklet at most once. The bit is set before __tasklet_schedule is called, and a further
   call does nothing while it stays set, so whatever runs the tasklet has to clear it or later
   schedules are lost. */
static inline void tasklet_schedule(struct tasklet_struct *t)
{
	if (!(t->state & (1UL << TASKLET_STATE_SCHED))) {
		t->state |= 1UL << TASKLET_STATE_SCHED;
		__tasklet_schedule(t);
	}
}
void tasklet_kill(struct tasklet_struct *t);
#endif
