/* Shared between the switch framework and its harness side. */
#ifndef KH_SWITCH_INTERNAL_H
#define KH_SWITCH_INTERNAL_H
#include "platform/kernel/switch_harness.h"
#include <linux/switch.h>

void kh_switch_trace_add(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
struct switch_type* kh_switch_last_type(void);
void kh_switch_reset_harness(void);
#endif
