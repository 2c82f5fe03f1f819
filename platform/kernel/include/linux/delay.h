/*
 * Routes udelay and ndelay to functions taking microseconds and nanoseconds, beside the
 * millisecond delays.
 */
#ifndef _LINUX_DELAY_H
#define _LINUX_DELAY_H
#include <linux/jiffies.h>
void __udelay(unsigned long usecs);
void __ndelay(unsigned long nsecs);
#define udelay(n) __udelay(n)
#define ndelay(n) __ndelay(n)
void mdelay(unsigned long msecs);
void msleep(unsigned int msecs);
#endif
