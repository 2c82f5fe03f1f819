/* The board: its type and the maker's option word, both set by the harness. */
#ifndef _ASM_BOOTINFO_H
#define _ASM_BOOTINFO_H
extern unsigned long mips_machtype;
extern unsigned long hw_options;
extern unsigned int mips_hpt_frequency;
#define HW_OPT_HAS_LCD 0x8000UL
#define HW_OPT_HAS_TS_FOR_ADC 0x400000UL
#endif
