/* Coprocessor 0 registers that drivers touch; the stand-in keeps their values. */
#ifndef _ASM_MIPSREGS_H
#define _ASM_MIPSREGS_H
unsigned int read_c0_config7(void);
void write_c0_config7(unsigned int value);
unsigned int read_c0_count(void);
#endif
