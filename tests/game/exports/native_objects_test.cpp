// Native objects the game hands to script routines are the same plain addresses the exported
// functions take: a level's game, the streams of a script object's save.
#include <sstream>
#include <string>

#include "foundation/io/object_stream.h"
#include "game/logic/game.h"
#include "game/logic/level_vyn.h"
#include "tests/game/exports/export_fixture.h"
#include "vyn/binding/vyn_ptr.h"

namespace orvel::ek::test {
namespace {

using NativeObjects = ExportFixture;

TEST_F(NativeObjects, ALevelsCreateRoutineWorksOnItsGame)
{
    vyn_init();
    Game     game;
    LevelVyn level("c");
    level.start_level(&game, {});
    EXPECT_EQ(game.pause_count(), 1);
}

TEST_F(NativeObjects, ScriptObjectSavesWriteIntoTheNativeStream)
{
    start_with_routines();
    run("void save_vyn_object(orvel::io::OStream s, Ptr p) { save_int(s, 77); }"
        "Ptr load_vyn_object(orvel::io::IStream s) { Int v = load_int(s); return NULL; }");
    std::stringbuf buffer(std::ios_base::in | std::ios_base::out | std::ios_base::binary);
    io::OStream    out(&buffer);
    vyn::VynPtr    none;
    vyn::write_vyn_ptr(out, none);
    EXPECT_EQ(buffer.str(), std::string("\x4D\0\0\0", 4));
    std::stringbuf input(buffer.str(), std::ios_base::in | std::ios_base::binary);
    io::IStream    in(&input);
    vyn::read_vyn_ptr(in, none);
    EXPECT_EQ(in.tellg(), 4);
}

}  // namespace
}  // namespace orvel::ek::test
