/*
 * Maps the kernel's barriers onto compiler built-ins; read and write barriers are full ones.
 */
#ifndef _ASM_BARRIER_H
#define _ASM_BARRIER_H
#define barrier() __asm__ __volatile__("" ::: "memory")
#define mb() __sync_synchronize()
#define wmb() __sync_synchronize()
#define rmb() __sync_synchronize()
#define smp_mb() mb()
#define smp_wmb() wmb()
#define smp_rmb() rmb()
#endif
