/*
 * Checks two helpers for singly linked lists whose links sit inside the caller's nodes: one
 * appends at the tail, the other pushes at the front unless the node is already there. Lists are
 * compared as strings of node names.
 */
#include "vyn/support/list_routines.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The link must stay the first member, because names() casts a link pointer straight to its Node.
struct Node {
    RxListNode link;
    char       name;
};

std::string names(const RxListNode* head)
{
    std::string out;
    for (const RxListNode* n = head; n; n = n->next) out += reinterpret_cast<const Node*>(n)->name;
    return out;
}

TEST(ListTailAndUnique, AppendAfterTheRememberedOrRealTail)
{
    Node a{{nullptr}, 'a'}, b{{nullptr}, 'b'}, c{{nullptr}, 'c'}, d{{&a.link}, 'd'};
    RxListNode* head = nullptr;
    RxListNode* tail = nullptr;
    list_append_tail(&head, &tail, &a.link);   // empty list: the only node
    EXPECT_EQ(head, &a.link);
    EXPECT_EQ(tail, &a.link);
    list_append_tail(&head, &tail, &b.link);
    list_append_tail(&head, &tail, nullptr);
    EXPECT_EQ(names(head), "ab");
    EXPECT_EQ(tail, &b.link);

    // A forgotten tail: the node still goes at the end, no node is dropped.
    tail = nullptr;
    // Node d links back to a, so keeping this link would turn the list into a loop and names()
    // would not end.
    c.link.next = &d.link;   // a stale link of the new node is cleared
    list_append_tail(&head, &tail, &c.link);
    EXPECT_EQ(names(head), "abc");
    EXPECT_EQ(tail, &c.link);
}

TEST(ListTailAndUnique, AddUniquePushesOnlyNewNodes)
{
    Node a{{nullptr}, 'a'}, b{{nullptr}, 'b'}, c{{nullptr}, 'c'};
    RxListNode* head = nullptr;
    struct {
        Node* node;
        int   added;
        // Rows build on each other.
        const char* list;
    } steps[] = {
        {&a, 1, "a"}, {&b, 1, "ba"}, {&a, 0, "ba"}, {&b, 0, "ba"}, {&c, 1, "cba"}, {&a, 0, "cba"},
    };
    for (auto& s : steps) {
        EXPECT_EQ(list_add_unique(&head, &s.node->link), s.added) << s.node->name;
        EXPECT_EQ(names(head), s.list);
    }
    EXPECT_EQ(list_add_unique(&head, nullptr), 0);
    EXPECT_EQ(names(head), "cba");
}

}  // namespace
