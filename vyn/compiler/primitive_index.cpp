/*
 * Finds primitive descriptors by the address of their machine code, and marks each with the stack
 * patterns its code begins and ends with. Registration does both: it classifies a plain
 * descriptor, or each variant of a variants record, and then enters it in the hash and in the list
 * of names that the lookups read. Both tables are process-wide and keep bare pointers, so
 * descriptors and name strings must stay alive until the tables are cleared.
 */
#include "vyn/compiler/primitive_index.h"

#include <cstring>
#include <vector>

namespace vyn {

PrimitiveDescriptor primitive_omit = {0xFFFFFFFFu, 0, 0, 0, 0};

namespace {

struct Entry {
    PrimitiveDescriptor* descriptor;
    const char*          name;
};

std::vector<Entry> g_buckets[512];
std::vector<Entry> g_named;   // every entry once, for its name

// Buckets are shared by neighbouring addresses: 0x1230 and 0x1238 both fall in bucket 0x123. Two
// variants of one record can meet there too, and the pointer test keeps the record from being
// entered twice.
void bucket_add_(std::uint32_t code, PrimitiveDescriptor* d, const char* name)
{
    std::vector<Entry>& b = g_buckets[primitive_bucket(code)];
    for (const Entry& e : b)
        if (e.descriptor == d) return;
    b.push_back({d, name});
}

// The size test comes first, so the comparison cannot read past the end of a primitive shorter
// than the pattern.
bool starts_with_(const PrimitiveDescriptor* d, std::uint32_t offset, const PrimitiveDescriptor* pattern)
{
    return d->size >= offset + pattern->size &&
           std::memcmp(reinterpret_cast<const void*>(d->code + offset), reinterpret_cast<const void*>(pattern->code),
                       pattern->size) == 0;
}

bool ends_with_(const PrimitiveDescriptor* d, const PrimitiveDescriptor* pattern)
{
    return d->size >= pattern->size &&
           std::memcmp(reinterpret_cast<const void*>(d->code + d->size - pattern->size),
                       reinterpret_cast<const void*>(pattern->code), pattern->size) == 0;
}

}  // namespace

bool variants_contain(const PrimitiveDescriptor* v, std::uint32_t code)
{
    for (const PrimitiveDescriptor* d : {variant_plain(v), variant_debug(v), variant_checked(v)})
        if (d && (is_omit(d) || d->code == code)) return true;
    return false;
}

void primitive_index_add(PrimitiveDescriptor* d, const char* name)
{
    if (!d || is_omit(d)) return;
    // A descriptor registered again is ignored, even under another name: the first name stays.
    for (const Entry& e : g_named)
        if (e.descriptor == d) return;
    g_named.push_back({d, name ? name : ""});
    if (is_variants(d)) {
        for (const PrimitiveDescriptor* v : {variant_plain(d), variant_debug(d), variant_checked(d)})
            if (v && !is_omit(v)) {
                // The accessors give const pointers, but classification writes the pattern bits
                // into the variant's own flags.
                classify_primitive(const_cast<PrimitiveDescriptor*>(v));
                bucket_add_(v->code, d, name);
            }
        return;
    }
    classify_primitive(d);
    bucket_add_(d->code, d, name);
}

void primitive_index_clear()
{
    for (std::vector<Entry>& b : g_buckets) b.clear();
    g_named.clear();
}

PrimitiveDescriptor* primitive_bucket_entry(std::uint32_t code, int i)
{
    const std::vector<Entry>& b = g_buckets[primitive_bucket(code)];
    return i >= 0 && i < int(b.size()) ? b[i].descriptor : nullptr;
}

const char* primitive_name(const PrimitiveDescriptor* d)
{
    for (const Entry& e : g_named)
        if (e.descriptor == d) return e.name;
    return "";
}

/*
================
classify_primitive
================
*/
void classify_primitive(PrimitiveDescriptor* d)
{
    // In a variants record the code field holds a descriptor's address, not machine code, so it
    // must not be compared with the patterns.
    if (!d || is_omit(d) || is_variants(d) || !d->code) return;
    std::uint32_t bits = 0;
    if (starts_with_(d, 0, &_vy_LD_AX_desc)) {
        bits |= PD_LD_AX_START;
        // Here the bit means a whole pop, load then stack adjustment, which junction_apply may
        // skip as one. Further down the same bit marks code that starts with the adjustment
        // itself; junction_apply tells them apart by testing PD_LD_AX_START first.
        if (starts_with_(d, _vy_LD_AX_desc.size, &_vy_ADD_SP_desc)) bits |= PD_ADD_SP_START;
    }
    if (starts_with_(d, 0, &_vy_LD_CX_desc) || starts_with_(d, 0, &_vy_LD_DX_desc)) bits |= PD_READS_TOP;
    if (starts_with_(d, 0, &_vy_LD_SI_desc)) {
        bits |= PD_READS_TOP;
        // The one flag that classification takes away from a descriptor instead of adding.
        d->flags &= ~PD_KEEP_CACHE;
    }
    if (starts_with_(d, 0, &_vy_SUB_SP_desc)) bits |= PD_SUB_SP_START;
    if (starts_with_(d, 0, &_vy_ADD_SP_desc)) bits |= PD_ADD_SP_START;
    if (starts_with_(d, 0, &_vy_F_LD_desc)) bits |= PD_F_LD_START;
    if (starts_with_(d, 0, &_vy_D_LD_desc)) bits |= PD_D_LD_START;
    if (ends_with_(d, &_vy_ST_AX_desc)) bits |= PD_ST_AX_END;
    if (ends_with_(d, &_vy_F_ST_desc)) bits |= PD_F_ST_END;
    if (ends_with_(d, &_vy_D_ST_desc)) bits |= PD_D_ST_END;
    // Bits from an earlier call are kept, so they fit only while the code bytes stay the same.
    d->flags |= bits;
}

void primitive_index_add_emitter_set()
{
    const struct {
        PrimitiveDescriptor* d;
        const char*          name;
    } set[] = {
        {&_vynRtPop_desc, "_vynRtPop"},   {&_vynRtPush_desc, "_vynRtPush"},
        {&_vynRtDrop_desc, "_vynRtDrop"}, {&_vyRtChkAccZero_desc, "_vyRtChkAccZero"},
        {&_vy_LD_AX_desc, "_vy_LD_AX"},   {&_vy_LD_CX_desc, "_vy_LD_CX"},
        {&_vy_LD_DX_desc, "_vy_LD_DX"},   {&_vy_LD_SI_desc, "_vy_LD_SI"},
        {&_vy_ST_AX_desc, "_vy_ST_AX"},   {&_vy_SUB_SP_desc, "_vy_SUB_SP"},
        {&_vy_ADD_SP_desc, "_vy_ADD_SP"}, {&_vy_F_LD_desc, "_vy_F_LD"},
        {&_vy_F_ST_desc, "_vy_F_ST"},     {&_vy_D_LD_desc, "_vy_D_LD"},
        {&_vy_D_ST_desc, "_vy_D_ST"},
    };
    for (const auto& e : set) primitive_index_add(e.d, e.name);
}

}  // namespace vyn
