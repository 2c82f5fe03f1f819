/* Interrupt lines, tasklets and work items. Nothing runs on its own: the
 * harness delivers raised interrupts and runs what they scheduled. */
#include <linux/interrupt.h>
#include <linux/workqueue.h>
#include "internal.h"

/* Models interrupt delivery with a table of lines and two first-in, first-out queues, one for
   tasklets and one for work. Raising or scheduling only records the request; kh_run_pending later
   makes the calls, interrupts before tasklets and tasklets before work. What a callback raises or
   schedules is picked up by the same run. */
#define MAX_IRQS 64

struct irq_line {
	irq_handler_t handler;
	void *dev;
	const char *name;
	/* A flag, not a count: several raises before delivery lead to one handler call. */
	int raised;
	/* Nesting depth: two disable_irq calls need two enable_irq calls. */
	int disabled;
};

static struct irq_line lines[MAX_IRQS];
static struct tasklet_struct *tasklets;
static struct work_struct *works;

int request_threaded_irq(unsigned int irq, irq_handler_t handler, irq_handler_t thread_fn, unsigned long flags,
	const char *name, void *dev)
{
	(void)thread_fn;
	(void)flags;
	if (irq >= MAX_IRQS || !handler)
		return -EINVAL;
	/* A line has one owner; sharing is refused whatever the flags say. */
	if (lines[irq].handler)
		return -EBUSY;
	if (kh_host_should_fail("request_irq"))
		return -EBUSY;
	lines[irq].handler = handler;
	lines[irq].dev = dev;
	lines[irq].name = name;
	lines[irq].disabled = 0;
	return 0;
}

void free_irq(unsigned int irq, void *dev)
{
	if (irq >= MAX_IRQS || !lines[irq].handler || lines[irq].dev != dev) {
		kh_fault("free_irq(%u) of an interrupt not requested", irq);
		return;
	}
	lines[irq].handler = NULL;
	/* Drops an undelivered raise so that the next owner of the line does not receive it. */
	lines[irq].raised = 0;
}

void disable_irq(unsigned int irq)
{
	if (irq < MAX_IRQS)
		lines[irq].disabled++;
}

void enable_irq(unsigned int irq)
{
	if (irq < MAX_IRQS && lines[irq].disabled > 0)
		lines[irq].disabled--;
}

void kh_irq_raise(unsigned int irq)
{
	if (irq < MAX_IRQS)
		lines[irq].raised = 1;
}

int kh_irq_is_requested(unsigned int irq)
{
	return irq < MAX_IRQS && lines[irq].handler != NULL;
}

void tasklet_init(struct tasklet_struct *t, void (*func)(unsigned long), unsigned long data)
{
	t->next = NULL;
	t->state = 0;
	t->count = 0;
	t->killed = 0;
	t->func = func;
	t->data = data;
}

/* Appends at the tail. The tasklet must not be queued already: the walk would end at its own next
   field and link it to itself. */
void __tasklet_schedule(struct tasklet_struct *t)
{
	struct tasklet_struct **p = &tasklets;

	t->killed = 0;
	while (*p)
		p = &(*p)->next;
	t->next = NULL;
	*p = t;
}

void tasklet_kill(struct tasklet_struct *t)
{
	struct tasklet_struct **p = &tasklets;

	if (kh_in_hardirq())
		kh_fault("tasklet_kill from an interrupt handler");
	/* p points at the link rather than the element, so removing the head needs no special case. */
	while (*p) {
		if (*p == t) {
			*p = t->next;
			break;
		}
		p = &(*p)->next;
	}
	t->state = 0;
	t->killed = 1;
}

int schedule_work(struct work_struct *work)
{
	struct work_struct **p = &works;

	if (work->pending)
		return 0;
	work->pending = 1;
	while (*p)
		p = &(*p)->next;
	work->next = NULL;
	*p = work;
	return 1;
}

int cancel_work_sync(struct work_struct *work)
{
	struct work_struct **p = &works;

	while (*p) {
		if (*p == work) {
			*p = work->next;
			work->pending = 0;
			return 1;
		}
		p = &(*p)->next;
	}
	return 0;
}

static int deliver_interrupts(void)
{
	int irq, calls = 0;

	for (irq = 0; irq < MAX_IRQS; irq++) {
		struct irq_line *l = &lines[irq];
		if (!l->raised || !l->handler || l->disabled)
			continue;
		/* Cleared before the call, so a raise made inside the handler counts as a new interrupt. */
		l->raised = 0;
		kh_set_hardirq(1);
		l->handler((int)irq, l->dev);
		kh_set_hardirq(0);
		calls++;
	}
	return calls;
}

static int run_one_tasklet(void)
{
	struct tasklet_struct *t = tasklets;

	if (!t)
		return 0;
	/* Unlinked and marked idle before the call, so the function can schedule its own tasklet
	   again. */
	tasklets = t->next;
	t->state = 0;
	local_bh_disable();
	t->func(t->data);
	local_bh_enable();
	return 1;
}

static int run_one_work(void)
{
	struct work_struct *w = works;

	if (!w)
		return 0;
	works = w->next;
	/* Cleared first so that the work can queue itself again from its function. */
	w->pending = 0;
	w->func(w);
	return 1;
}

void flush_scheduled_work(void)
{
	while (run_one_work())
		;
}

int kh_run_pending(void)
{
	int calls = 0, step;

	/* Each round starts again with interrupts, so one raised by a tasklet or work item is handled
	   before the next of either. The limit ends a run whose callbacks keep rescheduling
	   themselves. */
	do {
		step = deliver_interrupts();
		if (!step)
			step = run_one_tasklet();
		if (!step)
			step = run_one_work();
		calls += step;
	} while (step && calls < 1000000);
	return calls;
}

void kh_reset_irqs(void)
{
	int i;

	for (i = 0; i < MAX_IRQS; i++) {
		struct irq_line fresh = {0, 0, 0, 0, 0};
		lines[i] = fresh;
	}
	tasklets = NULL;
	works = NULL;
}
