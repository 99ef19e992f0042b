// The sizes of the exported classes as scripts see them, and the room an object held in place by a
// script takes: never less than the native object a native method called on it works on.
#include <string>

#include "foundation/io/object.h"
#include "foundation/io/object_stream.h"
#include "game/logic/game.h"
#include "game/logic/level.h"
#include "game/logic/mission.h"
#include "game/logic/obj.h"
#include "game/logic/objective.h"
#include "game/logic/packet.h"
#include "game/logic/script_obj.h"
#include "tests/game/exports/export_fixture.h"

namespace orvel::ek::test {
namespace {

using DeclaredSizes = ExportFixture;

// stated: the size scripts are told, or 0 where the native object is larger than the stated size
// and the native size is declared instead.
TEST_F(DeclaredSizes, ScriptsSeeTheStatedSizesAndInlineObjectsCoverTheNativeOnes)
{
    struct Case {
        const char* type;
        uint32_t    stated;
        uint32_t    native;
    };
    const Case cases[] = {
        {"orvel::io::Object", 4, sizeof(io::Object)},
        {"orvel::io::OStream", 44, sizeof(io::OStream)},
        {"orvel::io::IStream", 56, sizeof(io::IStream)},
        {"orvel::ek::Obj", 36, sizeof(Obj)},
        {"orvel::ek::Packet", 4, sizeof(Packet)},
        {"orvel::ek::LevelDynamicDataI", 4, sizeof(LevelDynamicDataI)},
        {"orvel::ek::Mission", 24, sizeof(Mission)},
        {"orvel::ek::Game", 0, sizeof(Game)},
        {"orvel::ek::Script", 0, sizeof(Script)},
        {"orvel::ek::Objective", 0, sizeof(Objective)},
    };
    vyn_init();
    int n = 0;
    for (const Case& c : cases) {
        const std::string k = std::to_string(n++);
        run("class Holder" + k + " { Int32 head; inline " + c.type + " held; Int32 after; };"
            " Int32 size" + k + "() { return sizeof(" + c.type + "); }"
            " Int32 after" + k + "() { Holder" + k + " h = new Holder" + k + "(); return Int32(&h.after) - Int32(h); }");
        const uint32_t size = call(("size" + k).c_str(), "Int");
        if (c.stated) EXPECT_EQ(size, c.stated) << c.type;
        else EXPECT_EQ(size, c.native) << c.type;
        EXPECT_GE(call(("after" + k).c_str(), "Int"), 4 + c.native) << c.type;
    }
}

}  // namespace
}  // namespace orvel::ek::test
