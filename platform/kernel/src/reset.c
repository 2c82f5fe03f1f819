/* A fresh kernel for the next test. */
#include "internal.h"

void kh_reset(void)
{
	kh_reset_modules();
	kh_reset_time();
	kh_reset_locks();
	kh_reset_irqs();
	kh_reset_chardevs();
	kh_reset_leds();
	kh_reset_board();
	kh_reset_crypto();
	kh_reset_switch();
	kh_host_reset_models();
	kh_host_reset_record();
	kh_host_reset_memory();
}
