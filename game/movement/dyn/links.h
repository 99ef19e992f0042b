// Intrusive circular list nodes: the body sets of a world and the bind lists of a body.
#pragma once

namespace orvel::ek::dyn {

// A node of a circular list; a lone node links to itself. Separators are nodes without owner.
struct ListNode {
    ListNode* prev = this;
    ListNode* next = this;
    void*     owner = nullptr;

    ListNode() = default;
    explicit ListNode(void* owner_) : owner(owner_) {}
    ListNode(const ListNode&) = delete;
    ListNode& operator=(const ListNode&) = delete;
    ~ListNode() { unlink(); }

    bool linked() const { return next != this; }
    void unlink()
    {
        prev->next = next;
        next->prev = prev;
        prev = next = this;
    }
    // Relinks this node just before `at`.
    void insert_before(ListNode& at)
    {
        unlink();
        prev = at.prev;
        next = &at;
        at.prev->next = this;
        at.prev = this;
    }
};

}  // namespace orvel::ek::dyn
