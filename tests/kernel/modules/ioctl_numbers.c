/* The modules' ioctl numbers as module code sees them, for the test that
 * holds them against the target's encodings. */
#include <linux/watchdog.h>
#include "kernel/socwatchdog/socwatchdog.h"
#include "kernel/touchadc/touchadc.h"
#include "tests/kernel/modules/ioctl_numbers.h"

const struct ioctl_number ioctl_numbers[] = {
	{"WDIOC_GETSUPPORT", WDIOC_GETSUPPORT},
	{"WDIOC_KEEPALIVE", WDIOC_KEEPALIVE},
	{"WDIOC_GETTIMEOUT", WDIOC_GETTIMEOUT},
	{"SOC_WDT_GETRESETCAUSE", SOC_WDT_GETRESETCAUSE},
	{"TOUCHADC_CONVERT", TOUCHADC_CONVERT},
	{"TOUCHADC_CONVERT_POWERED", TOUCHADC_CONVERT_POWERED},
	{0, 0},
};
