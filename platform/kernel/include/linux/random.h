#ifndef _LINUX_RANDOM_H
#define _LINUX_RANDOM_H
/* Bytes from the stand-in's seeded generator; the harness keeps a copy of
 * everything handed out so tests can predict what a driver did with it. */
void get_random_bytes(void *buf, int nbytes);
#endif
