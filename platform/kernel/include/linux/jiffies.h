/* Time: jiffies that the test sets, and a virtual clock that delays move
 * forward without sleeping. */
#ifndef _LINUX_JIFFIES_H
#define _LINUX_JIFFIES_H
#include <linux/types.h>
#define HZ 100
extern volatile unsigned long jiffies;
#define time_after(a, b) ((long)((b) - (a)) < 0)
#define time_before(a, b) time_after(b, a)
unsigned long msecs_to_jiffies(unsigned int ms);
#endif
