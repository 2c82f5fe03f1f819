/* The processor's interrupt state as the stand-in tracks it: disabled by
 * local_irq_save and the _irqsave locks, and during an interrupt handler. */
#ifndef _LINUX_IRQFLAGS_H
#define _LINUX_IRQFLAGS_H
unsigned long kh_irq_save(void);
void kh_irq_restore(unsigned long flags);
void local_irq_disable(void);
void local_irq_enable(void);
int irqs_disabled(void);
#define local_irq_save(flags) ((flags) = kh_irq_save())
#define local_irq_restore(flags) kh_irq_restore(flags)
void local_bh_disable(void);
void local_bh_enable(void);
int in_interrupt(void);
int in_irq(void);
#endif
