/* The touch-screen controller's conversions: four channels, 13 bits each. */
#ifndef TOUCHADC_H
#define TOUCHADC_H
#include <linux/ioctl.h>
#include <linux/types.h>
struct touchadc_result {
	__u32 value[4];
};
#define TOUCHADC_CONVERT _IOR('x', 1, struct touchadc_result)         /* power-down bits 2 */
#define TOUCHADC_CONVERT_POWERED _IOR('x', 2, struct touchadc_result) /* power-down bits 0 */
#endif
