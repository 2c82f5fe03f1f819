/* Copies between kernel and user memory. The harness marks a range of
 * "user" addresses as unmapped; a copy touching it (or NULL) fails as a
 * bad address would. */
#ifndef _ASM_UACCESS_H
#define _ASM_UACCESS_H
#include <linux/types.h>
/* Both return the number of bytes NOT copied. */
unsigned long copy_from_user(void *to, const void __user *from, unsigned long n);
unsigned long copy_to_user(void __user *to, const void *from, unsigned long n);
/* Nonzero means the whole range can be read, the opposite sense to the copy functions, where zero
   is success. */
int kh_user_readable(const void __user *p, unsigned long n);
/* Yields 0, or -14 (minus EFAULT) for an unreadable address, in which case x keeps its old value.
   The address is tested before it is dereferenced. ptr is evaluated twice, so pass an expression
   without side effects. */
#define get_user(x, ptr)                                                                                               \
	({                                                                                                                 \
		int __e = -14;                                                                                                 \
		if (kh_user_readable(ptr, sizeof(*(ptr)))) {                                                                   \
			(x) = *(ptr);                                                                                              \
			__e = 0;                                                                                                   \
		}                                                                                                              \
		__e;                                                                                                           \
	})
/* Converts x to the pointed-to type first, so the copy has the target's width: an int 5 stored
   through a u8 pointer writes one byte. If even one byte is left uncopied the result is -14,
   otherwise 0. */
#define put_user(x, ptr)                                                                                               \
	({                                                                                                                 \
		int __e = -14;                                                                                                 \
		typeof(*(ptr)) __v = (x);                                                                                      \
		if (!copy_to_user(ptr, &__v, sizeof(__v)))                                                                     \
			__e = 0;                                                                                                   \
		__e;                                                                                                           \
	})
/* The underscored forms make the same address check here, so no separate check has to come before
   them. */
#define __get_user(x, ptr) get_user(x, ptr)
#define __put_user(x, ptr) put_user(x, ptr)
#endif
