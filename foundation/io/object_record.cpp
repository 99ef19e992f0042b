// Object records and raw shared blocks.
#include "foundation/io/object_record.h"

#include <string>

#include "foundation/core/allocator.h"
#include "foundation/io/io_log.h"

namespace orvel::io {

namespace {

// Bodies hold objects that hold objects; a damaged or hostile stream must not nest them until
// the machine stack runs out.
constexpr int32_t max_object_depth = 4096;

// Names in traces and length messages: "<" and ">" escaped, nothing else.
std::string escaped_(const std::string& name)
{
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

std::string object_tag_(const std::string& name)
{
    return "<object tag=\"" + escaped_(name) + "\">";
}

void fail_with_(Stream& stream, const std::string& text)
{
    TextualErrorInfo detail(text.c_str());
    stream.add_failure_(state_fail, &detail);
}

}  // namespace

// ---- OStream::write_object ----
// Record: int32 id; for a new object its factory reference, then (with flag 2) the int32 body
// length, patched after the body is written, then the body.
void OStream::write_object(Object* object, const char* type_name, bool unshared)
{
    if (!object) unshared = false;
    if (!registry()) create_default_registry_();
    if (!registry()->write_head(*this, object, type_name, unshared)) {
        trace_output_("<reference/>");
        return;
    }
    trace_output_(object_tag_(type_name ? type_name : ""));
    auto save = [&] {
        try {
            object->save(*this);
        } catch (...) {
            add_state_unchecked_(state_bad | state_fail);
            throw;
        }
    };
    if (flags() & flag_body_length) {
        int64_t start = tellp();
        write_int32(-1);
        if (!fail()) {
            save();
            int64_t end = tellp();
            if (!fail()) {
                // A length that cannot be patched would leave a record no reader can get past.
                if (start == -1 || end == -1 || seekp(start) == -1) {
                    fail_with_(*this, "Failed to patch object body length.");
                } else {
                    write_int32(int32_t(end - start - 4));
                    if (!fail() && seekp(end) == -1) add_failure_(state_fail);
                }
            }
        }
    } else {
        save();
    }
    trace_output_("</object>");
}

// ---- OStream::write_pod ----
// Record: int32 id; for a new block its factory reference, int32 size and the bytes.
void OStream::write_pod(const void* block, int32_t size, const char* type_name, bool unshared)
{
    if (!block) unshared = false;
    if (!registry()) create_default_registry_();
    if (!registry()->write_head(*this, block, type_name, unshared)) return;
    write_int32(size);
    if (size > 0) write(block, size_t(size));
}

// ---- IStream::read_object ----
// The object is registered under its id before its body is read, so references to it from
// inside its own body resolve to it.
Object* IStream::read_object(AbstractFactory* factory)
{
    if (!registry()) create_default_registry_();
    ReadSlot slot{nullptr, factory, &object_kind_tag};
    int32_t  id = 0;
    if (!registry()->read_head(*this, slot, id)) {
        trace_input_("<reference/>");
        return static_cast<Object*>(slot.object);
    }
    if (fail()) return nullptr;
    AbstractFactory* used = slot.factory;
    if (used && used->kind() != &object_kind_tag) used = nullptr;  // it makes no objects
    if (!used) {
        if (skip_object_()) {
            trace_input_("<skipped/>");
            registry()->register_loaded(nullptr, id, nullptr);
            log_io_warning_("Object skipped.");
            setstate(state_skipped);
        }
        return nullptr;
    }

    int32_t length = -1;
    if (flags() & flag_body_length) {
        read_int32(length);
        if (fail()) return nullptr;
    }
    if (depth_ >= max_object_depth) {
        log_io_error_("Objects nested too deeply.");
        fail_with_(*this, "Objects nested too deeply.");
        return nullptr;
    }
    struct Nesting {
        int32_t& depth;
        explicit Nesting(int32_t& d) : depth(++d) {}
        ~Nesting() { --depth; }
    } nesting(depth_);

    int64_t start = tellg();
    void*   created = used->create();
    auto*   object = static_cast<Object*>(created);
    Registry* tables = registry();
    try {
        tables->register_loaded(object, id);
        trace_input_(object_tag_(used->name()));
        object->load(*this);
        trace_input_("</object>");
        if (flags() & flag_body_length) check_length_(start, length, used);
    } catch (...) {
        tables->forget_object(id);
        // An object already owned by a shared handle goes with its handles.
        if (!tables->counts_block_of(object)) used->destroy(created);
        throw;
    }
    return object;
}

// ---- IStream::check_length_ ----
bool IStream::check_length_(int64_t start, int32_t length, const AbstractFactory* factory)
{
    int64_t consumed = tellg() - start;
    if (consumed == length) return true;
    // The failure is the stream's plain one; the line naming the object is logged only when the
    // failure was not raised.
    add_failure_(state_bad | state_fail);
    log_error_("Object: " + escaped_(factory->name()) + " - " +
               (consumed > length ? "loaded more than must" : "loaded less than must"));
    return false;
}

// ---- IStream::skip_object_ ----
bool IStream::skip_object_()
{
    int32_t length = 0;
    read_int32(length);
    if (fail()) return false;
    return skip_(length);
}

bool IStream::skip_(int32_t length)
{
    const char* problem = nullptr;
    if (!(flags() & flag_body_length))
        problem = "Failed to skip object.";
    else if (length == -1)
        problem = "Data length is not available for skipping.";
    else if (length < 0 ||
             buffer()->pubseekoff(length, std::ios_base::cur, std::ios_base::in) == std::streampos(-1))
        problem = "Seek failed while skipping data.";  // never backwards: that could loop
    if (!problem) return true;
    log_io_error_(problem);
    add_failure_(state_fail);
    return false;
}

// ---- IStream::read_pod ----
// The stored size must fit the storage: a factory's object, or the bytes that remain in the
// stream for storage from the allocator.
void* IStream::read_pod(AbstractFactory* factory)
{
    if (!registry()) create_default_registry_();
    ReadSlot slot{nullptr, factory, factory ? factory->kind() : nullptr};
    int32_t  id = 0;
    if (!registry()->read_head(*this, slot, id)) return slot.object;
    if (fail()) return nullptr;
    int32_t size = 0;
    read_int32(size);
    if (fail()) return nullptr;

    AbstractFactory* used = slot.factory;
    if (used && used->kind() == &object_kind_tag) used = nullptr;  // objects are not raw bytes
    int64_t limit = used ? int64_t(used->storage_size()) : remaining_();
    if (size < 0 || (limit >= 0 && size > limit)) {
        std::string text = "Invalid block size (" + std::to_string(size) + ").";
        log_io_error_(text);
        fail_with_(*this, text);
        return nullptr;
    }

    void* storage = used ? used->create() : Allocator::allocate_block(size_t(size));
    auto  release = [&] {
        if (used)
            used->destroy(storage);
        else
            Allocator::free_block(storage);
    };
    try {
        read(storage, size_t(size));
    } catch (...) {
        release();
        throw;
    }
    if (fail()) {
        release();
        return nullptr;
    }
    registry()->register_loaded(storage, id, used ? used->kind() : &allocator_kind_tag);
    return storage;
}

// ---- adopt_counts_block_ ----
bool adopt_counts_block_(IStream& stream, Object* object, PtrRefs* block, bool fresh)
{
    Registry* tables = stream.registry();
    PtrRefs*  known = tables->counts_block_of(object);
    if (fresh ? known != nullptr : known != block) {
        fail_with_(stream, "Shared object with a foreign counts block.");
        return false;
    }
    if (fresh) tables->set_counts_block(object, block);
    return true;
}

}  // namespace orvel::io
