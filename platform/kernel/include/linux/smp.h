#ifndef _LINUX_SMP_H
#define _LINUX_SMP_H
typedef void (*smp_call_func_t)(void *info);
/* Calls func once for each processor the harness says is online. */
int on_each_cpu(smp_call_func_t func, void *info, int wait);
int num_online_cpus(void);
int smp_processor_id(void);
#endif
