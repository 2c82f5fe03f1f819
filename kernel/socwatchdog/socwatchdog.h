/* The watchdog's own ioctl: whether the last reset was the watchdog's. */
#ifndef SOCWATCHDOG_H
#define SOCWATCHDOG_H
#include <linux/ioctl.h>
#define SOC_WDT_GETRESETCAUSE _IO('R', 1)
#endif
