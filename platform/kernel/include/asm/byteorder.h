/* The stand-in runs little-endian; conversions say what they mean so the
 * code also reads right for the big-endian target. */
#ifndef _ASM_BYTEORDER_H
#define _ASM_BYTEORDER_H
#include <linux/swab.h>
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define cpu_to_le32(x) ((u32)(x))
#define le32_to_cpu(x) ((u32)(x))
#define cpu_to_be32(x) swab32(x)
#define be32_to_cpu(x) swab32(x)
#define cpu_to_be16(x) swab16(x)
#define be16_to_cpu(x) swab16(x)
#else
#define cpu_to_le32(x) swab32(x)
#define le32_to_cpu(x) swab32(x)
#define cpu_to_be32(x) ((u32)(x))
#define be32_to_cpu(x) ((u32)(x))
#define cpu_to_be16(x) ((u16)(x))
#define be16_to_cpu(x) ((u16)(x))
#endif
#endif
