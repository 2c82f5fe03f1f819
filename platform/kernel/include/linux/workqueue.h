/*
 * Declares deferred work: INIT_WORK prepares an item and schedule_work queues it once until it has
 * run. Items carry their own link, so one must stay allocated while it is queued.
 */
#ifndef _LINUX_WORKQUEUE_H
#define _LINUX_WORKQUEUE_H
#include <linux/types.h>
struct work_struct;
typedef void (*work_func_t)(struct work_struct *work);
struct work_struct {
	struct work_struct *next;
	int pending;
	work_func_t func;
};
/* Use this on idle items only: on a queued one it would drop the link and the pending mark. */
#define INIT_WORK(w, f)                                                                                                \
	do {                                                                                                               \
		(w)->next = 0;                                                                                                 \
		(w)->pending = 0;                                                                                              \
		(w)->func = (f);                                                                                               \
	} while (0)
/* 1 when queued, 0 when it was already pending. */
int schedule_work(struct work_struct *work);
int cancel_work_sync(struct work_struct *work);
void flush_scheduled_work(void);
#endif
