/*
 * Keeps a block store inside a file or a memory stream, with offsets in place of pointers.
 * heap_open picks the backend, creates or checks the header and links the image into a
 * process-wide list; heap_close writes the header back, closes the storage and frees the record.
 * In between, the header in the HeapImage is the working copy: allocation takes blocks from its
 * free lists, carving new chunks at its end offset when a list is empty. Block, root and word
 * access goes through heap_read_at and heap_write_at, which keep the recorded position equal to
 * the backend's own. Results are also left as the thread's last error.
 */
#include "vyn/support/heap_image.h"

#include "vyn/support/heap_image_access.h"
#include "vyn/support/rx_context.h"
#include "vyn/support/rx_pool.h"

#include <array>
#include <cstring>
#include <mutex>
#include <new>

namespace vyn::heap_image {

// Returns the code it stores, so a caller can record and return a failure in one statement.
// Successful calls store 0 through it, which clears an earlier error.
int32_t set_error_(int32_t code)
{
    rx_context()->error_code = code;
    return code;
}

// True when count bytes from offset lie between the header and the end offset. The sum is done in
// 64 bits, so a large 32-bit offset plus a count cannot wrap round and pass.
bool in_image_(const HeapImage* image, uint64_t offset, uint64_t count)
{
    return offset >= uint64_t(image->base) + HEAP_HEADER_SIZE && offset + count <= image->header.end;
}

// A read that stops short counts as bad data here, while heap_read_at itself returns the smaller
// count as a success.
int32_t read_exact_(HeapImage* image, uint32_t offset, void* buffer, uint32_t count)
{
    int32_t n = heap_read_at(image, offset, buffer, count);
    if (n < 0) return n;
    return static_cast<uint32_t>(n) == count ? 0 : set_error_(HEAP_ERR_BAD_DATA);
}

// heap_write_at already turns a short write into an error, so testing the sign is enough.
int32_t write_exact_(HeapImage* image, uint32_t offset, const void* buffer, uint32_t count)
{
    int32_t n = heap_write_at(image, offset, buffer, count);
    return n < 0 ? n : 0;
}

// Returns the offset the data went to, or a negative code. The end offset is not moved here:
// heap_write_at moves it when the write runs past it.
int64_t append_(HeapImage* image, const void* buffer, uint32_t count)
{
    uint32_t at = image->header.end;
    if (uint64_t(at) + count > 0x7FFFFFFF) return set_error_(HEAP_ERR_MEMORY);
    int32_t r = write_exact_(image, at, buffer, count);
    return r < 0 ? r : int64_t(at);
}

// Gives a number above the count of whole records the data area can hold: 100 data bytes and
// 8-byte records give 12 + 1 = 13. record_size must not be 0.
uint32_t max_records_(const HeapImage* image, uint32_t record_size)
{
    uint32_t data = image->header.end - image->base - HEAP_HEADER_SIZE;
    return data / record_size + 1;
}

}  // namespace vyn::heap_image

using namespace vyn::heap_image;

namespace {

constexpr char kMagic[4] = {'R', 'X', 'M', 'M'};
// The backends take and return offsets as int32_t with negative values for errors, so 2^31 - 1 is
// the highest usable offset.
constexpr uint32_t kLargestOffset = 0x7FFFFFFF;

// Built at compile time. Class 8 has 2048-byte blocks, two to a chunk; class 9 would be 4096 but
// gets another 4096 added, giving one 8192-byte block with 8184 bytes of payload. Sizes are 64-bit
// because the last class, 2^31 + 4096, does not fit an int32_t.
constexpr std::array<HeapSizeClass, HEAP_CLASS_COUNT> make_classes_()
{
    std::array<HeapSizeClass, HEAP_CLASS_COUNT> classes{};
    for (int k = 0; k < HEAP_CLASS_COUNT; ++k) {
        uint64_t size = uint64_t(1) << (k + 3);
        HeapSizeClass& c = classes[k];
        if (size < 4096) {
            c = {size, size - HEAP_BLOCK_HEADER, 4096, static_cast<uint32_t>(4096 / size)};
        } else {
            size += 4096;
            c = {size, size - HEAP_BLOCK_HEADER, size, 1};
        }
    }
    return classes;
}

constexpr std::array<HeapSizeClass, HEAP_CLASS_COUNT> kClasses = make_classes_();

// The open images, newest first; the head is the current one.
std::mutex g_images_lock;
// Read and changed only while g_images_lock is held.
HeapImage* g_images = nullptr;

// Copied byte for byte into the image, so the field order and sizes are part of the stored format;
// the assertions below hold the two sizes fixed.
struct BlockHeader {
    uint32_t link;
    uint8_t  state;
    uint8_t  size_class;
    int16_t  owner;
};
static_assert(sizeof(BlockHeader) == HEAP_BLOCK_HEADER);
static_assert(sizeof(HeapImageHeader) == HEAP_HEADER_SIZE);

bool writable_(const HeapImage* image)
{
    return image->flags & HEAP_OPEN_WRITE;
}

// Free lists use 0 for empty, which the memset provides. Owner chains from 1 up use -1, and chain
// 0 stays 0 because heap_alloc links no blocks for owner 0. The clean bit starts clear.
void new_header_(HeapImage* image)
{
    HeapImageHeader& h = image->header;
    std::memset(&h, 0, sizeof h);
    std::memcpy(h.magic, kMagic, sizeof kMagic);
    h.version = HEAP_VERSION;
    h.chain_count = HEAP_CHAIN_COUNT;
    h.end = image->base + HEAP_HEADER_SIZE;
    for (int i = 1; i < HEAP_CHAIN_COUNT; ++i) h.chains[i] = -1;
}

// A header read from outside: its offsets must stay inside the image it describes, so that later
// accesses never follow one beyond it.
int32_t check_header_(const HeapImage* image)
{
    const HeapImageHeader& h = image->header;
    // Tested before the magic, so data with this bit clear gives HEAP_ERR_NOT_CLOSED whatever else
    // it holds.
    if (!(h.flags & HEAP_CLEAN)) return HEAP_ERR_NOT_CLOSED;
    if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 || h.version != HEAP_VERSION ||
        h.chain_count != HEAP_CHAIN_COUNT)
        return HEAP_ERR_NOT_IMAGE;
    if (h.end < uint64_t(image->base) + HEAP_HEADER_SIZE || h.end > kLargestOffset)
        return HEAP_ERR_BAD_DATA;
    if (h.root && !in_image_(image, h.root, h.root_size)) return HEAP_ERR_BAD_DATA;
    for (int k = 0; k < HEAP_CLASS_COUNT; ++k)
        if (h.free_heads[k] && !in_image_(image, h.free_heads[k], HEAP_BLOCK_HEADER))
            return HEAP_ERR_BAD_DATA;
    // Both 0 and -1 stand for a chain without blocks, so neither is checked as an offset.
    for (int32_t head : h.chains)
        if (head != 0 && head != -1 && !in_image_(image, uint32_t(head), HEAP_BLOCK_HEADER))
            return HEAP_ERR_BAD_DATA;
    return 0;
}

int32_t write_header_(HeapImage* image)
{
    return write_exact_(image, image->base, &image->header, HEAP_HEADER_SIZE);
}

// Opens or creates the image in the record's backend; 0 or a negative code.
int32_t open_backend_(HeapImage* image, uint32_t size)
{
    image->handle = image->backend->open(image->source, image->flags, size);
    // Clearing the handle tells heap_open that there is nothing to close. The later failures leave
    // it set, and heap_open then closes the backend.
    if (image->handle <= 0) {
        image->handle = 0;
        return HEAP_ERR_OPEN;
    }
    // The header goes wherever the backend stands after opening, so base need not be 0, and block
    // offsets count from the start of the storage rather than from base.
    int32_t base = image->backend->tell(image->handle);
    if (base < 0 || uint64_t(base) + HEAP_HEADER_SIZE > kLargestOffset) return HEAP_ERR_SEEK;
    image->base = image->header.position = static_cast<uint32_t>(base);
    bool create = image->flags & HEAP_CREATE;
    if (!create) {
        int32_t n = image->backend->read(image->handle, &image->header, HEAP_HEADER_SIZE);
        if (n != HEAP_HEADER_SIZE) {
            // With HEAP_OPEN_OR_CREATE a short read, such as from an empty file, means a new
            // image. The read may have moved the position, so it goes back to base before the
            // header is written.
            if (!(image->flags & HEAP_OPEN_OR_CREATE)) return HEAP_ERR_READ;
            create = true;
            if (image->backend->seek(image->handle, image->base, 0) != int32_t(image->base))
                return HEAP_ERR_SEEK;
        }
    }
    if (create) {
        new_header_(image);
        return write_header_(image) < 0 ? HEAP_ERR_WRITE : 0;
    }
    if (int32_t code = check_header_(image)) return code;
    // Opened with HEAP_OPEN_OR_CREATE, the image starts at its end, ready for appending; otherwise
    // it stays just behind the header.
    uint32_t position = (image->flags & HEAP_OPEN_OR_CREATE)
                      ? image->header.end
                      : static_cast<uint32_t>(image->backend->tell(image->handle));
    if (image->backend->seek(image->handle, int32_t(position), 0) != int32_t(position))
        return HEAP_ERR_SEEK;
    // Replaces the position loaded from the stored header, which belongs to an earlier session;
    // heap_read_at and heap_write_at skip their seek on the strength of this field.
    image->header.position = position;
    image->header.flags &= ~HEAP_CLEAN;
    // The header on disk loses its clean bit too, so that an image left open by a crash is not
    // taken for a closed one when it is opened again.
    if (writable_(image)) {
        if (write_header_(image) < 0) return HEAP_ERR_WRITE;
        // write_header_ has left the backend behind the header, so both the backend and the
        // recorded position are put back.
        if (image->backend->seek(image->handle, int32_t(position), 0) != int32_t(position))
            return HEAP_ERR_SEEK;
        image->header.position = position;
    }
    return 0;
}

// The image must be off the list and its mutex released before this, since the mutex is destroyed
// here. The record goes back through the free function stored when it was opened.
void destroy_(HeapImage* image)
{
    delete image->lock;
    image->free(image);
}

// Carves a new chunk of the class at the end and makes its blocks the class's free list, the
// chunk's last block first.
int32_t carve_(HeapImage* image, int k)
{
    const HeapSizeClass& c = kClasses[k];
    uint32_t at = image->header.end;
    // The chunk size is 64-bit, so the sum cannot wrap; the largest class always fails here.
    if (at + c.chunk > kLargestOffset) return set_error_(HEAP_ERR_MEMORY);
    uint32_t head = image->header.free_heads[k];
    if (c.blocks > 1) {
        uint8_t chunk[4096] = {};
        // Each block links to the one before it, and the first to the old head. For 32-byte blocks
        // carved at 512, the head ends up at 512 + 127 * 32 = 4576 and links to 4544.
        for (uint32_t i = 0; i < c.blocks; ++i) {
            uint32_t block = at + i * static_cast<uint32_t>(c.size);
            // A free block carries class 29, one past the last real class, and owner -1;
            // heap_alloc checks the state and class before it hands the block out.
            BlockHeader b = {head, HEAP_STATE_FREE, HEAP_CLASS_COUNT, -1};
            std::memcpy(chunk + (block - at), &b, sizeof b);
            head = block;
        }
        if (int32_t r = write_exact_(image, at, chunk, sizeof chunk)) return r;
    } else {
        // The chunk's last byte is written too, so that the data always reaches the end offset
        // and a caller keeping a memory image's buffer can take the end as its size.
        BlockHeader b = {head, HEAP_STATE_FREE, HEAP_CLASS_COUNT, -1};
        const uint8_t zero = 0;
        if (int32_t r = write_exact_(image, at, &b, sizeof b)) return r;
        if (int32_t r = write_exact_(image, at + static_cast<uint32_t>(c.chunk) - 1, &zero, 1)) return r;
        head = at;
    }
    image->header.end = at + static_cast<uint32_t>(c.chunk);
    // Set only after the writes have succeeded, so a failed carve leaves the free list as it was.
    image->header.free_heads[k] = head;
    return 0;
}

}  // namespace

extern "C" {

const HeapSizeClass* heap_size_classes(void)
{
    return kClasses.data();
}

/*
==================
heap_open
==================
*/
HeapImage* heap_open(const void* source, uint32_t flags, uint32_t size)
{
    const RxAllocHooks* hooks = rx_alloc_hooks();
    auto* image = static_cast<HeapImage*>(hooks->alloc_zeroed(1, sizeof(HeapImage)));
    if (!image) {
        set_error_(HEAP_ERR_MEMORY);
        return nullptr;
    }
    // Kept in the record so that it is released by the hooks that were current when it was
    // allocated, even if others are installed later.
    image->alloc = hooks->alloc_zeroed;
    image->free = hooks->free;
    image->lock = new (std::nothrow) HeapLock;
    if (!image->lock) {
        image->free(image);
        set_error_(HEAP_ERR_MEMORY);
        return nullptr;
    }
    flags |= HEAP_OPEN_BINARY;
    // Each of these modes has to write the header, so write access is added; writable_ later
    // relies on that bit.
    if (flags & (HEAP_CREATE | HEAP_OPEN_UPDATE | HEAP_OPEN_OR_CREATE))
        flags |= HEAP_OPEN_READ | HEAP_OPEN_WRITE;
    image->flags = flags;
    image->source = source;
    image->backend = (flags & HEAP_BACKEND_MASK) == HEAP_BACKEND_MEMORY ? &heap_memory_backend
                                                                         : &heap_file_backend;
    int32_t code;
    {
        Guard guard(image->lock->mutex);
        code = open_backend_(image, size);
        if (code < 0 && image->handle) image->backend->close(image->handle);
    }
    if (code < 0) {
        // The error is stored after the cleanup, so nothing the cleanup does can replace it.
        destroy_(image);
        set_error_(code);
        return nullptr;
    }
    {
        // Only a fully opened image is listed, so heap_current cannot return one that failed to
        // open.
        std::lock_guard<std::mutex> list(g_images_lock);
        image->next = g_images;
        g_images = image;
    }
    set_error_(0);
    return image;
}

/*
==================
heap_close
==================
*/
int heap_close(HeapImage* image)
{
    // Past this check the record is freed whatever the result, so the caller must not use the
    // image again even when an error comes back.
    if (!image) return set_error_(HEAP_ERR_ARGUMENT);
    int32_t code = 0;
    {
        Guard guard(image->lock->mutex);
        if (writable_(image)) {
            HeapImageHeader& h = image->header;
            h.flags |= HEAP_CLEAN;
            code = write_header_(image);
            // The memory last given to heap_root_read or heap_root_write is read here, so it must
            // stay valid until the close. Changes made to it in the meantime are saved this way.
            if (code == 0 && image->root_memory && h.root_size && h.root)
                code = write_exact_(image, h.root, image->root_memory, h.root_size);
            if (code == 0 && image->backend == &heap_file_backend) {
                // The closing byte goes straight to the backend: it does not belong to the data.
                const uint8_t last = 0xFF;
                // Bypassing heap_write_at leaves the end offset alone: with an end of 4608 the
                // byte lands at 4608, just outside the data.
                if (image->backend->seek(image->handle, int32_t(h.end), 0) != int32_t(h.end) ||
                    image->backend->write(image->handle, &last, 1) != 1)
                    code = HEAP_ERR_WRITE;
            }
        }
        // The backend is closed even after a failed write, and the earlier error takes precedence
        // over one from closing.
        int closed = image->backend->close(image->handle);
        if (code == 0 && closed < 0) code = HEAP_ERR_WRITE;
    }
    {
        std::lock_guard<std::mutex> list(g_images_lock);
        // Walking the links rather than the images lets the head be removed like any other entry.
        for (HeapImage** link = &g_images; *link; link = &(*link)->next)
            if (*link == image) {
                *link = image->next;
                break;
            }
    }
    destroy_(image);
    return set_error_(code);
}

// Null when no image is open. The pointer is good only until that image is closed; the list lock
// does not keep it open.
HeapImage* heap_current(void)
{
    std::lock_guard<std::mutex> list(g_images_lock);
    return g_images;
}

/*
==================
heap_alloc
==================
*/
uint32_t heap_alloc(HeapImage* image, int owner, uint32_t size)
{
    // Owner 0 is valid and means a block that belongs to no chain.
    if (!image || owner < 0 || owner >= HEAP_CHAIN_COUNT) {
        set_error_(HEAP_ERR_ARGUMENT);
        return 0;
    }
    Guard guard(image->lock->mutex);
    // Sizes from 8184 up skip the small classes. In a new image at base 0, a request for 20 bytes
    // passes payloads 0 and 8 and takes class 2 with 24; the chunk is carved at 512, block 4576 is
    // used and 4584 is returned.
    int k = size >= kClasses[9].payload ? 9 : 0;
    while (k < HEAP_CLASS_COUNT && kClasses[k].payload < size) ++k;
    if (k == HEAP_CLASS_COUNT) {
        set_error_(HEAP_ERR_MEMORY);
        return 0;
    }
    HeapImageHeader& h = image->header;
    if (!h.free_heads[k] && carve_(image, k) < 0) return 0;
    uint32_t block = h.free_heads[k];
    BlockHeader b;
    // The free head may come from a stored header, where only room for its block header was
    // checked, so the whole block is checked before use.
    if (!in_image_(image, block, kClasses[k].size)) {
        set_error_(HEAP_ERR_BAD_DATA);
        return 0;
    }
    if (read_exact_(image, block, &b, sizeof b) < 0) return 0;
    if (b.state != HEAP_STATE_FREE || b.size_class != HEAP_CLASS_COUNT ||
        (b.link && !in_image_(image, b.link, kClasses[k].size))) {
        set_error_(HEAP_ERR_BAD_DATA);
        return 0;
    }
    uint32_t next_free = b.link;
    // The new block links to the owner's previous head and becomes the head itself, so a chain
    // runs from newest to oldest. The oldest block of a new image's chain holds -1 as its link.
    b = {owner > 0 ? uint32_t(h.chains[owner]) : 0, HEAP_STATE_USED, uint8_t(k), int16_t(owner)};
    // The block header is written before the lists change, so a failed write leaves the block on
    // the free list. The changed list heads reach the storage when heap_close writes the header.
    if (write_exact_(image, block, &b, sizeof b) < 0) return 0;
    h.free_heads[k] = next_free;
    if (owner > 0) h.chains[owner] = int32_t(block);
    set_error_(0);
    return block + HEAP_BLOCK_HEADER;
}

uint32_t heap_alloc_default(HeapImage* image, uint32_t size)
{
    if (!image) {
        set_error_(HEAP_ERR_ARGUMENT);
        return 0;
    }
    // The value comes from the header and can be any 32-bit number. One out of range becomes -1,
    // which heap_alloc refuses with HEAP_ERR_ARGUMENT.
    uint32_t owner = image->header.default_owner;
    return heap_alloc(image, owner < HEAP_CHAIN_COUNT ? int(owner) : -1, size);
}

/*
==================
heap_read_at
==================
*/
int32_t heap_read_at(HeapImage* image, uint32_t offset, void* buffer, uint32_t count)
{
    if (!image || (!buffer && count) || offset > kLargestOffset)
        return set_error_(HEAP_ERR_ARGUMENT);
    HeapImageHeader& h = image->header;
    // Sequential access skips the seek. This holds only while the recorded position matches the
    // backend's, which is why the failure paths ask the backend where it stands.
    if (offset != h.position && image->backend->seek(image->handle, int32_t(offset), 0) != int32_t(offset))
        return set_error_(HEAP_ERR_SEEK);
    h.position = offset;
    int32_t n = image->backend->read(image->handle, buffer, count);
    if (n < 0) {
        h.position = static_cast<uint32_t>(image->backend->tell(image->handle));
        return set_error_(HEAP_ERR_READ);
    }
    h.position = offset + static_cast<uint32_t>(n);
    set_error_(0);
    return n;
}

// Takes no lock itself; heap_alloc, heap_root_write and heap_close already hold the image's lock
// when they reach it.
int32_t heap_write_at(HeapImage* image, uint32_t offset, const void* buffer, uint32_t count)
{
    if (!image || (!buffer && count) || uint64_t(offset) + count > kLargestOffset)
        return set_error_(HEAP_ERR_ARGUMENT);
    HeapImageHeader& h = image->header;
    // The position moves only after the write: a header written back keeps the position that was
    // current before it.
    if (offset != h.position && image->backend->seek(image->handle, int32_t(offset), 0) != int32_t(offset))
        return set_error_(HEAP_ERR_SEEK);
    int32_t n = image->backend->write(image->handle, buffer, count);
    if (n != int32_t(count)) {
        h.position = static_cast<uint32_t>(image->backend->tell(image->handle));
        return set_error_(HEAP_ERR_WRITE);
    }
    h.position = offset + count;
    // The end only ever moves forward here, and append_ depends on it. Rewriting data below the
    // end leaves it unchanged.
    if (h.position > h.end) h.end = h.position;
    set_error_(0);
    return n;
}

int32_t heap_read(HeapImage* image, void* buffer, uint32_t count)
{
    if (!image) return set_error_(HEAP_ERR_ARGUMENT);
    return heap_read_at(image, image->header.position, buffer, count);
}

int32_t heap_write(HeapImage* image, const void* buffer, uint32_t count)
{
    if (!image) return set_error_(HEAP_ERR_ARGUMENT);
    return heap_write_at(image, image->header.position, buffer, count);
}

// Moving past the end does not change the end offset; a later write there does.
int32_t heap_seek(HeapImage* image, int32_t offset, int whence)
{
    if (!image) return set_error_(HEAP_ERR_ARGUMENT);
    int32_t r = image->backend->seek(image->handle, offset, whence);
    if (r < 0) {
        image->header.position = static_cast<uint32_t>(image->backend->tell(image->handle));
        return set_error_(HEAP_ERR_SEEK);
    }
    image->header.position = static_cast<uint32_t>(r);
    set_error_(0);
    return r;
}

int32_t heap_tell(HeapImage* image)
{
    if (!image) return set_error_(HEAP_ERR_ARGUMENT);
    set_error_(0);
    return static_cast<int32_t>(image->header.position);
}

// Leaves the thread's last error untouched, unlike the read and write calls.
uint8_t* heap_address(HeapImage* image, uint32_t offset)
{
    return image ? image->backend->address(image->handle, offset) : nullptr;
}

/*
==================
heap_root_read
==================
*/
int32_t heap_root_read(HeapImage* image, void* memory)
{
    // memory must have room for the header's root_size bytes. It is remembered after a successful
    // read, and heap_close writes it back if the image is writable.
    if (!image || !memory) {
        set_error_(HEAP_ERR_ARGUMENT);
        return -1;
    }
    const HeapImageHeader& h = image->header;
    if (!h.root) {
        set_error_(0);
        return 0;
    }
    if (read_exact_(image, h.root, memory, h.root_size) < 0) return -1;
    image->root_memory = memory;
    return int32_t(h.root);
}

// A root that grows moves to the end: rewriting it in place would run over the blocks after it.
int32_t heap_root_write(HeapImage* image, void* memory, uint32_t size)
{
    if (!image || (!memory && size)) {
        set_error_(HEAP_ERR_ARGUMENT);
        return -1;
    }
    Guard guard(image->lock->mutex);
    HeapImageHeader& h = image->header;
    int64_t at;
    // A smaller root also lowers root_size, and later writes are compared with that: after 100
    // bytes and then 40, a root of 80 goes to the end.
    if (h.root && size <= h.root_size)
        at = write_exact_(image, h.root, memory, size) < 0 ? -1 : int64_t(h.root);
    else
        at = append_(image, memory, size);
    if (at < 0) return -1;
    h.root = static_cast<uint32_t>(at);
    h.root_size = size;
    image->root_memory = memory;
    return static_cast<int32_t>(at);
}

// Swaps a link into the image: the cell's value is stored at offset and the cell then holds
// offset. With a list head of 600 and a new entry at 700, the word at 700 becomes 600 and the head
// 700. A failed write leaves the cell unchanged.
int heap_store_word(HeapImage* image, uint32_t offset, uint32_t* cell)
{
    if (!image || !cell) return set_error_(HEAP_ERR_ARGUMENT);
    if (int32_t r = write_exact_(image, offset, cell, 4)) return r;
    *cell = offset;
    return 0;
}

// A stored word with its top bit set also comes back negative; the thread's last error is 0 in
// that case and tells it from a failure.
int32_t heap_read_word(HeapImage* image, uint32_t offset)
{
    uint32_t value = 0;
    int32_t r = image ? read_exact_(image, offset, &value, 4) : set_error_(HEAP_ERR_ARGUMENT);
    return r < 0 ? r : int32_t(value);
}

}  // extern "C"
