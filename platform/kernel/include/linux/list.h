/*
 * Circular doubly linked lists threaded through a list_head inside each element. A head that
 * points at itself is an empty list, so adding and removing need no end cases, but a head must be
 * initialised before use. No function here takes a lock; callers guard shared lists.
 */
#ifndef _LINUX_LIST_H
#define _LINUX_LIST_H
#include <linux/kernel.h>
#define LIST_HEAD_INIT(name)                                                                                           \
	{                                                                                                                  \
		&(name), &(name)                                                                                               \
	}
#define LIST_HEAD(name) struct list_head name = LIST_HEAD_INIT(name)
static inline void INIT_LIST_HEAD(struct list_head *l)
{
	l->next = l;
	l->prev = l;
}
static inline void __list_add(struct list_head *n, struct list_head *prev, struct list_head *next)
{
	next->prev = n;
	n->next = next;
	n->prev = prev;
	prev->next = n;
}
static inline void list_add(struct list_head *n, struct list_head *head)
{
	__list_add(n, head, head->next);
}
static inline void list_add_tail(struct list_head *n, struct list_head *head)
{
	__list_add(n, head->prev, head);
}
static inline void list_del(struct list_head *e)
{
	e->next->prev = e->prev;
	e->prev->next = e->next;
	/* NULL links make a second list_del, or a walk that steps on from this entry, run into NULL. */
	e->next = e->prev = NULL;
}
static inline int list_empty(const struct list_head *head)
{
	return head->next == head;
}
/* Moves all entries to the front of head in order: A, B spliced onto X gives A, B, X. The source
   is left empty and reusable. */
static inline void list_splice_init(struct list_head *list, struct list_head *head)
{
	if (!list_empty(list)) {
		struct list_head *first = list->next, *last = list->prev, *at = head->next;
		first->prev = head;
		head->next = first;
		last->next = at;
		at->prev = last;
		INIT_LIST_HEAD(list);
	}
}
#define list_entry(ptr, type, member) container_of(ptr, type, member)
/* The list must not be empty, or the result is computed from the head itself. */
#define list_first_entry(ptr, type, member) list_entry((ptr)->next, type, member)
#define list_for_each(pos, head) for (pos = (head)->next; pos != (head); pos = pos->next)
#define list_for_each_entry(pos, head, member)                                                                         \
	for (pos = list_entry((head)->next, typeof(*pos), member); &pos->member != (head);                                 \
		 pos = list_entry(pos->member.next, typeof(*pos), member))
/* n is fetched before the body runs, so the body may remove pos, but not n. */
#define list_for_each_entry_safe(pos, n, head, member)                                                                 \
	for (pos = list_entry((head)->next, typeof(*pos), member), n = list_entry(pos->member.next, typeof(*pos), member); \
		 &pos->member != (head); pos = n, n = list_entry(n->member.next, typeof(*n), member))
#endif
