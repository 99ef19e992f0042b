// A real save whose description of a String or C-string local has its kind byte damaged: the
// load is refused ("cannot load task: ..."), never resumed with the number taken for an object or
// the reverse. Saved and loaded by `vyn` processes, as a later run loads a save.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/test_files.h"
#include "tests/vyn/host/vyn_text_run.h"

namespace {

using DamagedSlotKinds = orvel::test::VynTextRun;

TEST_F(DamagedSlotKinds, ALocalDescribedWithAnotherKindIsRefused)
{
    const std::string data = ORVEL_TEST_DATA "/vyn/saved_tasks/";
    for (const char* name : {"tasks.vyn", "save.vyn", "load.vyn"}) write(name, orvel::test::read_file(data + name));
    Run saved = vyn_args("save.vyn");
    ASSERT_EQ(saved.status, 0) << saved.out << saved.err;
    const std::string real = orvel::test::read_file(scratch_ / "three.sav");
    Run reference = vyn_args("load.vyn");
    ASSERT_EQ(reference.status, 0) << reference.out << reference.err;
    // Description entries begin with the type's flags: String's and CString's, kind in the low
    // byte: one flipped bit turns String into Int32, CString into String.
    const struct {
        unsigned char flags[4];
        unsigned char damaged_kind;
    } described[] = {{{0x17, 0, 1, 3}, 0x07}, {{0x16, 0, 0, 3}, 0x17}};
    int damaged = 0;
    for (const auto& d : described) {
        for (std::size_t at = 0; at + 4 <= real.size(); ++at) {
            if (std::memcmp(real.data() + at, d.flags, 4) != 0) continue;
            std::string copy = real;
            copy[at] = char(d.damaged_kind);
            write("three.sav", copy);
            Run loaded = vyn_args("load.vyn");
            ++damaged;
            EXPECT_NE(loaded.out.find("cannot load task: "), std::string::npos) << at << "\n" << loaded.out;
            EXPECT_EQ(loaded.out.find("leaf "), std::string::npos) << at << "\n" << loaded.out;
            EXPECT_NE(loaded.status, 0) << at;
        }
    }
    EXPECT_EQ(damaged, 12);
}

}  // namespace
