/* The MIPS uncached window: physical address P is reached at 0xa0000000 + P. */
#ifndef _ASM_ADDRSPACE_H
#define _ASM_ADDRSPACE_H
#define KSEG1 0xa0000000UL
#define CPHYSADDR(a) ((unsigned long)(a)&0x1fffffffUL)
#define KSEG1ADDR(a) (CPHYSADDR(a) | KSEG1)
#endif
