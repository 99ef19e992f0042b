/*
 * Links, unlinks and frees nodes through the address of the head pointer, so removing the first
 * node needs no special case. Nothing here locks, so threads sharing a list must serialise their
 * calls.
 */
#include "vyn/support/rx_list.h"

#include "vyn/support/rx_pool.h"

extern "C" {

void rx_list_append(RxListNode** head, RxListNode* node)
{
    if (!node) return;
    if (!*head) {
        node->next = nullptr;
        *head = node;
        return;
    }
    RxListNode* last = *head;
    for (;;) {
        // Appending a node twice would otherwise link the list into a loop.
        if (last == node) return;
        if (!last->next) break;
        last = last->next;
    }
    node->next = nullptr;
    last->next = node;
}

bool rx_list_remove(RxListNode** head, RxListNode* node)
{
    for (RxListNode** link = head; *link; link = &(*link)->next)
        if (*link == node) {
            *link = node->next;
            return true;
        }
    return false;
}

void rx_list_free(RxListNode** head)
{
    RxListNode* node = *head;
    *head = nullptr;
    while (node) {
        RxListNode* next = node->next;
        rx_alloc_hooks()->free(node);
        node = next;
    }
}

}  // extern "C"
