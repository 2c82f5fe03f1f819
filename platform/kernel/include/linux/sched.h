#ifndef _LINUX_SCHED_H
#define _LINUX_SCHED_H
#include <linux/jiffies.h>
#include <linux/smp.h>
#endif
