// The primitives carry their ELF sizes: the compiler copies inline bodies by them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <elf.h>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/vyn/runtime/machine/words_fixture.h"
#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/word_maker.h"

namespace {

// Sizes of the function symbols of this program's symbol table.
std::map<std::string, std::uint32_t> function_sizes()
{
    std::ifstream in("/proc/self/exe", std::ios::binary);
    std::vector<char> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::map<std::string, std::uint32_t> sizes;
    if (image.size() < sizeof(Elf32_Ehdr)) return sizes;
    Elf32_Ehdr header;
    std::memcpy(&header, image.data(), sizeof header);
    for (int i = 0; i < header.e_shnum; ++i) {
        Elf32_Shdr section;
        std::memcpy(&section, image.data() + header.e_shoff + i * header.e_shentsize, sizeof section);
        if (section.sh_type != SHT_SYMTAB) continue;
        Elf32_Shdr strings;
        std::memcpy(&strings, image.data() + header.e_shoff + section.sh_link * header.e_shentsize, sizeof strings);
        for (std::uint32_t at = 0; at + sizeof(Elf32_Sym) <= section.sh_size; at += sizeof(Elf32_Sym)) {
            Elf32_Sym symbol;
            std::memcpy(&symbol, image.data() + section.sh_offset + at, sizeof symbol);
            if (ELF32_ST_TYPE(symbol.st_info) == STT_FUNC)
                sizes[image.data() + strings.sh_offset + symbol.st_name] = symbol.st_size;
        }
    }
    return sizes;
}

TEST(PrimitiveSizes, EveryPrimitiveKnowsItsLength)
{
    std::map<std::string, std::uint32_t> sizes = function_sizes();
    if (sizes.empty()) GTEST_SKIP() << "no symbol table";
    struct Case {
        const char*   name;
        std::uint32_t size;
    };
    const Case cases[] = {
        {"_vynRtXtAddrP", 6},        // sub ebx, 4; mov [ebx], edx; ret
        {"_vynRtXtGlob32Val", 8},    // mov eax, [edx]; sub ebx, 4; mov [ebx], eax; ret
        {"_vy_TskCurrOwner", 14},    // mov eax, [cell]; mov eax, [eax+36]; then as above
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(sizes.count(c.name), 1u);
        EXPECT_EQ(sizes[c.name], c.size);
    }
    // The last primitive of a file (a jump) is closed too, and a long one is measured whole.
    ASSERT_EQ(sizes.count("_vy_USER"), 1u);
    EXPECT_TRUE(sizes["_vy_USER"] == 2 || sizes["_vy_USER"] == 5) << sizes["_vy_USER"];
    EXPECT_GT(sizes["vyn_machine_enter"], 100u);
}

// An inline primitive's descriptor measures its body up to the one final RET, which closes the
// primitive: a copy that took more would return from the word it was copied into. The load and
// store fragments have no RET at all.
class PrimitiveDescriptorSizes : public vyn::test::WordsTest {};

TEST_F(PrimitiveDescriptorSizes, InlineBodiesEndJustBeforeTheirReturn)
{
    std::map<std::string, std::uint32_t> sizes = function_sizes();
    if (sizes.empty()) GTEST_SKIP() << "no symbol table";
    int inline_words = 0;
    for (const auto& [name, elf_size] : sizes) {
        const vyn::PrimitiveDescriptor* d = vyn::primitive_find(name.c_str());
        if (!d || !(d->flags & (vyn::PRIM_INLINE_FIT | vyn::PRIM_INLINE_ALWAYS))) continue;
        SCOPED_TRACE(name);
        ++inline_words;
        const auto* code = reinterpret_cast<const std::uint8_t*>(d->code);
        bool fragment = name == "_vy_F_LD" || name == "_vy_F_ST" || name == "_vy_D_LD" || name == "_vy_D_ST";
        if (fragment) {
            EXPECT_EQ(d->size, elf_size);
        } else {
            EXPECT_EQ(d->size + 1, elf_size);
            EXPECT_EQ(code[d->size], 0xC3);
        }
    }
    EXPECT_GT(inline_words, 300);
}

}  // namespace
