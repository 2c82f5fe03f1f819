/* Shared between the pieces of the stand-in's kernel half. */
#ifndef KH_INTERNAL_H
#define KH_INTERNAL_H
#include <linux/errno.h>
#include <linux/kernel.h>
#include "platform/kernel/harness.h"
#include "platform/kernel/host/host.h"

/* Gives the kernel half one name for reporting faults, and declares the per-subsystem resets and
   the interrupt and panic hooks that its sources call in one another. */
#define kh_fault kh_host_fault

void kh_reset_modules(void);
void kh_reset_time(void);
void kh_reset_locks(void);
void kh_reset_irqs(void);
void kh_reset_chardevs(void);
void kh_reset_leds(void);
void kh_reset_board(void);
void kh_reset_crypto(void);
void kh_reset_switch(void);
int kh_in_hardirq(void);
void kh_panic_return(void);
void kh_set_hardirq(int on);
#endif
