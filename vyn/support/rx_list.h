// RXLIB singly linked lists: any record whose first word links to the next node.
#pragma once

extern "C" {

struct RxListNode {
    RxListNode* next;
};

void rx_list_append(RxListNode** head, RxListNode* node);   // unless the node is in the list
bool rx_list_remove(RxListNode** head, RxListNode* node);   // the node's own link is kept
void rx_list_free(RxListNode** head);                       // frees every node (free hook)

}  // extern "C"
