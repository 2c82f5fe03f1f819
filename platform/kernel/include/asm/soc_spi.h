/* The maker's SPI transfer: sends len bytes of buf after the command byte on
 * the given chip select and replaces them with the bytes received; returns
 * the number of bytes transferred. */
#ifndef _ASM_SOC_SPI_H
#define _ASM_SOC_SPI_H
int soc_spi_trans(unsigned int chip, unsigned int mode, unsigned char cmd, unsigned int len, unsigned char *buf);
#endif
