/*
 * Sorts, reverses, extends and searches singly linked chains in place, by rewriting next links
 * alone; nothing is allocated or freed, so the nodes stay the caller's. Heads are passed by
 * address wherever the first node may change. The walks rely on a null link at the end, so a chain
 * must not loop.
 */
#include "vyn/support/list_routines.h"

namespace {

RxListNode* merge_(RxListNode* a, RxListNode* b, ListCompare compare)
{
    // A placeholder on the stack stands before the result, so the first real node is linked like
    // the others.
    RxListNode head{nullptr};
    RxListNode* tail = &head;
    while (a && b) {
        // Only a strictly smaller node of the second half goes first: equal nodes keep their order.
        if (compare(b, a) < 0) {
            tail->next = b;
            b = b->next;
        } else {
            tail->next = a;
            a = a->next;
        }
        tail = tail->next;
    }
    tail->next = a ? a : b;
    return head.next;
}

RxListNode* sort_(RxListNode* list, ListCompare compare)
{
    if (!list || !list->next) return list;
    RxListNode* slow = list;
    // fast starts one node ahead so that two nodes split into one and one; starting level would
    // leave the second half empty and the recursion endless. Five nodes split into three and two.
    RxListNode* fast = list->next;
    while (fast && fast->next) {
        slow = slow->next;
        fast = fast->next->next;
    }
    RxListNode* second = slow->next;
    slow->next = nullptr;
    return merge_(sort_(list, compare), sort_(second, compare), compare);
}

}  // namespace

extern "C" {

void list_merge_sort(RxListNode** head, ListCompare compare)
{
    if (head && compare) *head = sort_(*head, compare);
}

void list_reverse(RxListNode** head)
{
    RxListNode* done = nullptr;
    for (RxListNode* node = *head; node;) {
        RxListNode* next = node->next;
        node->next = done;
        done = node;
        node = next;
    }
    *head = done;
}

void list_append(RxListNode** head, RxListNode* node)
{
    if (!node) return;
    node->next = nullptr;
    RxListNode** link = head;
    while (*link) link = &(*link)->next;
    *link = node;
}

RxListNode* list_find(RxListNode* first, const RxListNode* node)
{
    for (RxListNode* p = first; p; p = p->next)
        if (p == node) return p;
    return nullptr;
}

void list_append_tail(RxListNode** head, RxListNode** tail, RxListNode* node)
{
    if (!head || !tail || !node) return;
    RxListNode* last = *tail;
    if (!last)
        for (last = *head; last && last->next;) last = last->next;
    node->next = nullptr;
    if (last) last->next = node;
    else *head = node;
    *tail = node;
}

int list_add_unique(RxListNode** head, RxListNode* node)
{
    // Presence means the same node address, not equal contents. A node already listed is left
    // untouched, since relinking it at the front would make the chain loop.
    if (!head || !node || list_find(*head, node)) return 0;
    node->next = *head;
    *head = node;
    return 1;
}

}  // extern "C"
