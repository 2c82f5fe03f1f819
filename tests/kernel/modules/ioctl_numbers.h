/* Built as kernel C, read by a C++ test. */
#ifndef TESTS_KERNEL_IOCTL_NUMBERS_H
#define TESTS_KERNEL_IOCTL_NUMBERS_H
#ifdef __cplusplus
extern "C" {
#endif
struct ioctl_number {
	const char *name;
	unsigned int value;
};
extern const struct ioctl_number ioctl_numbers[];
#ifdef __cplusplus
}
#endif
#endif
