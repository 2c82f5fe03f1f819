#ifndef _LINUX_SEMAPHORE_H
#define _LINUX_SEMAPHORE_H
struct semaphore {
	int count;
	int limit; /* the count it was made with; up() beyond it is a fault */
};
void sema_init(struct semaphore *sem, int count);
/* 0 when taken, 1 when it was not available. */
int down_trylock(struct semaphore *sem);
/* The stand-in has one thread: waiting on a taken semaphore is a fault. */
void down(struct semaphore *sem);
int down_interruptible(struct semaphore *sem);
void up(struct semaphore *sem);
#endif
