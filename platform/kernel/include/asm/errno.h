/* Error numbers of the MIPS kernel: several differ from other architectures
 * (EBADMSG is 77, EINPROGRESS 150), so the host's values never apply. */
#ifndef _ASM_ERRNO_H
#define _ASM_ERRNO_H
#define EPERM 1
#define ENOENT 2
#define EINTR 4
#define EIO 5
#define ENXIO 6
#define E2BIG 7
#define EBADF 9
#define EAGAIN 11
#define ENOMEM 12
#define EACCES 13
#define EFAULT 14
#define EBUSY 16
#define EEXIST 17
#define ENODEV 19
#define EINVAL 22
#define ENFILE 23
#define ENOTTY 25
#define ENOSPC 28
#define ERANGE 34
#define EBADMSG 77
#define ENOSYS 89
#define EOPNOTSUPP 122
#define ETIMEDOUT 145
#define EALREADY 149
#define EINPROGRESS 150
/* Kernel-internal numbers, never seen by user space. */
#define ENOIOCTLCMD 515
#define ENOTSUPP 524
#endif
