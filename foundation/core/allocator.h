// The replaceable process-wide allocator of raw blocks read from object streams.
#pragma once

#include <cstddef>

namespace orvel {

// Replacements form a stack: installing one makes it current and remembers the one it
// replaced; destroying one takes it out of the stack wherever it stands, so replacements may
// go in any order. A replacement must outlive every block it handed out.
class Allocator {
public:
    Allocator() = default;
    virtual ~Allocator();

    virtual void* allocate(size_t size);  // storage, or none when there is none
    virtual void  free(void* storage);

    // Installs a replacement and returns it; without one, returns the current allocator.
    static Allocator* current(Allocator* replacement = nullptr);
    // Storage from the current allocator; throws `Exception` "Allocator: Memory allocation
    // failed." when it has none.
    static void* allocate_block(size_t size);
    static void  free_block(void* storage);

    Allocator(const Allocator&) = delete;
    Allocator& operator=(const Allocator&) = delete;

private:
    Allocator* previous_ = nullptr;
};

}  // namespace orvel
