// Support library list routines over chains of records whose first field links to the next one.
#pragma once

#include "vyn/support/rx_list.h"

extern "C" {

typedef int (*ListCompare)(const RxListNode* a, const RxListNode* b);

void        list_merge_sort(RxListNode** head, ListCompare compare);   // stable
void        list_reverse(RxListNode** head);
void        list_append(RxListNode** head, RxListNode* node);          // after the last node
RxListNode* list_find(RxListNode* first, const RxListNode* node);

// Appends after *tail and makes the node the tail. Without a remembered tail the node goes after
// the list's real last node (it heads an empty list), so a stale caller never loses nodes.
void list_append_tail(RxListNode** head, RxListNode** tail, RxListNode* node);
int  list_add_unique(RxListNode** head, RxListNode* node);   // at the front: 1 added, 0 present

}  // extern "C"
