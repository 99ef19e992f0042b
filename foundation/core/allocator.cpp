// The replaceable process-wide allocator.
#include "foundation/core/allocator.h"

#include <cstdlib>

#include "foundation/core/exception.h"

namespace orvel {

namespace {

// Takes storage from the general heap. Never destroyed, so blocks may be freed through it by
// code that runs at exit.
Allocator& default_allocator_()
{
    static Allocator* allocator = new Allocator;
    return *allocator;
}

Allocator* current_ = nullptr;

}  // namespace

// ---- Allocator::~Allocator ----
// Unlinks this allocator from the stack of replacements: when current, its previous becomes
// current; otherwise the replacement installed above it now follows its previous.
Allocator::~Allocator()
{
    if (current_ == this) {
        current_ = previous_;
        return;
    }
    for (Allocator* a = current_; a; a = a->previous_) {
        if (a->previous_ == this) {
            a->previous_ = previous_;
            return;
        }
    }
}

void* Allocator::allocate(size_t size)
{
    return std::malloc(size ? size : 1);
}

void Allocator::free(void* storage)
{
    std::free(storage);
}

// ---- Allocator::current ----
// A replacement already on the stack is moved to its top rather than linked twice.
Allocator* Allocator::current(Allocator* replacement)
{
    if (!current_) current_ = &default_allocator_();
    if (!replacement || replacement == current_) return current_;
    for (Allocator* a = current_; a; a = a->previous_) {
        if (a->previous_ == replacement) {
            a->previous_ = replacement->previous_;
            break;
        }
    }
    replacement->previous_ = current_;
    current_ = replacement;
    return current_;
}

void* Allocator::allocate_block(size_t size)
{
    void* storage = current()->allocate(size);
    if (!storage)
        report_and_throw(SourceLocation{__FILE__, 25, "orvel::Allocator::allocate"},
                         Exception("Allocator: Memory allocation failed."));
    return storage;
}

void Allocator::free_block(void* storage)
{
    current()->free(storage);
}

}  // namespace orvel
