// Support library list routines over chains of records whose first field links to the next one.
#pragma once

#include "vyn/runtime/support/rx_list.h"

extern "C" {

typedef int (*ListCompare)(const RxListNode* a, const RxListNode* b);

void        list_merge_sort(RxListNode** head, ListCompare compare);   // stable
void        list_reverse(RxListNode** head);
void        list_append(RxListNode** head, RxListNode* node);          // after the last node
RxListNode* list_find(RxListNode* first, const RxListNode* node);

}  // extern "C"
