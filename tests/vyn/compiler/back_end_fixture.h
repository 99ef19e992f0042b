// A started machine with a code space, the emitter's primitives indexed, default pragmas and a
// clean emission state; synthetic primitives are written into the script arena.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "tests/vyn/runtime/machine/machine_fixture.h"
#include "vyn/compiler/words/emitter.h"
#include "vyn/compiler/words/primitive_index.h"
#include "vyn/runtime/code_space.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/machine/primitive_words.h"
#include "vyn/runtime/machine_state.h"

namespace vyn::test {

using Bytes = std::vector<std::uint8_t>;

class BackEndTest : public MachineTest {
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        code_space_free();
        code_space_init(4096);
        pragmas_reset();
        cctx().error = 0;
        cctx().quiet = 0;
        emission() = EmissionState{};
        vyn_compile_state = 1;
        start_ = here();
    }
    void TearDown() override
    {
        code_space_free();
        for (PrimitiveDescriptor* d : indexed_) primitive_index_remove(d);
        vyn_compile_state = 0;
        MachineTest::TearDown();
    }

    // A primitive: its code (then a ret) in the arena, its descriptor kept by the fixture and
    // entered in the registry's address index (classified there).
    PrimitiveDescriptor* primitive(const Bytes& code, std::uint32_t flags)
    {
        CodeBuffer c(std::uint32_t(code.size()) + 16);
        for (std::uint8_t b : code) c.bytes({b});
        c.ret();
        descriptors_.push_back(new PrimitiveDescriptor{flags, c.start(), std::uint32_t(code.size()), 0, 0});
        index(descriptors_.back());
        return descriptors_.back();
    }
    void index(PrimitiveDescriptor* d)
    {
        primitive_index_add(d);
        indexed_.push_back(d);
    }
    // A group of the word list's form: members linked to it, indexed by their code.
    PrimitiveGroup* group(PrimitiveDescriptor* plain, PrimitiveDescriptor* checked, PrimitiveDescriptor* debug)
    {
        groups_.push_back(new PrimitiveGroup{{plain, checked, debug}});
        for (PrimitiveDescriptor* m : groups_.back()->member)
            if (m) m->reserved = address(groups_.back());
        return groups_.back();
    }
    // A variants record of its own {flags with bit 0, plain, debug, checked}, not indexed.
    PrimitiveDescriptor* variants(const PrimitiveDescriptor* plain, const PrimitiveDescriptor* debug,
                                  const PrimitiveDescriptor* checked)
    {
        descriptors_.push_back(new PrimitiveDescriptor{1, address(plain), address(debug), address(checked), 0});
        return descriptors_.back();
    }
    static std::uint32_t address(const void* p) { return std::uint32_t(reinterpret_cast<std::uintptr_t>(p)); }

    // What was emitted since the test began (or since from).
    Bytes emitted(std::uint32_t from = 0) const
    {
        std::uint32_t a = from ? from : start_;
        const std::uint8_t* p = reinterpret_cast<const std::uint8_t*>(a);
        return Bytes(p, p + (here() - a));
    }
    static Bytes with_rel32(Bytes head, std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i) head.push_back(std::uint8_t(value >> (8 * i)));
        return head;
    }

    ~BackEndTest() override
    {
        for (PrimitiveDescriptor* d : descriptors_) delete d;
        for (PrimitiveGroup* g : groups_) delete g;
    }

    std::uint32_t                     start_ = 0;
    std::vector<PrimitiveDescriptor*> descriptors_;
    std::vector<PrimitiveDescriptor*> indexed_;
    std::vector<PrimitiveGroup*>      groups_;
};

// The back end with the word list's primitives registered and indexed, as a real start leaves them.
class BackEndWithPrimitives : public BackEndTest {
protected:
    void SetUp() override
    {
        BackEndTest::SetUp();
        ASSERT_EQ(primitive_words_start(), 0);
    }
    void TearDown() override
    {
        BackEndTest::TearDown();
        dict_forget_table();
        names_free();
    }
};

}  // namespace vyn::test
