// Mutated shell data files read back: recordings, profiles, slot descriptions, resources lists
// and loading-progress files. Every damage must end in the reader's own handling, keeping what
// was read, never a crash.
//
//   shell_fuzz [cases [seed]]      (default 2000 cases, seed 1)
//
// The cases are shared out evenly among the kinds. Prints per kind the cases run and the slowest case; exits non-zero when a seed does not read
// back whole or a case takes over 2 s.
#include <algorithm>
#include <chrono>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "foundation/io/factory.h"
#include "foundation/io/object_stream_file.h"
#include "game/app/input_player.h"
#include "game/app/message_auto_saver.h"
#include "game/app/profile_list.h"
#include "game/app/progress_table.h"
#include "game/app/resource_registry.h"
#include "game/app/save_slots.h"
#include "tests/game/app/profile_objects.h"
#include "tests/game/logic/fuzz_mutation.h"
#include "tests/test_files.h"

using namespace orvel;
using namespace orvel::ek;

namespace {

// Built before main starts and alive until it ends, so the property class stored by write_profiles
// has its factory whenever profiles are read back.
Factory<ek::test::NoteProperty> note_property_factory;

// Each kind: how to write its seed to a path, and how to read a file of it back (the count of
// whole things read).
struct Kind {
    const char*                                  name;
    std::function<void(const std::string&)>      write_seed;
    std::function<size_t(const std::string&)>    read;
    // What `read` must return for the undamaged seed; results for damaged files are not compared
    // with it.
    size_t                                       seed_count;
};

// Steps carry 0, 1, 2, 0, 1, 2 and so on messages. Of the 12 steps, 8 have at least one, and that
// is the count main expects, so an empty queue leaves no record. The file is complete once the
// saver goes out of scope.
void write_recording(const std::string& path)
{
    MessageAutoSaver saver;
    saver.open(path);
    for (int32_t step = 0; step < 12; ++step) {
        InputQueue queue;
        for (int32_t m = 0; m < step % 3; ++m) queue.push_back({uint32_t(0x100 + m), uint32_t(step), m});
        saver.add(queue);
    }
}

// Playing stops at 64 steps at the latest, so a damaged file cannot keep the loop running; the
// seed itself has 12. The record count is taken before playback starts.
size_t play_recording(const std::string& path)
{
    InputPlayer player;
    player.load(path);
    InputQueue queue;
    size_t     records = player.steps().size();
    for (int32_t i = 0; i < 64 && player.step(queue); ++i) {
    }
    return records;
}

// There is no call to save because the list writes its file when it is destroyed at the end of
// this function.
void write_profiles(const std::string& path)
{
    ProfileList list(path);
    for (int i = 0; i < 3; ++i) {
        auto profile = SharedPtr<Profile>(new Profile("P" + std::to_string(i)));
        profile->set_property(SharedPtr<ProfileProperty>(new ek::test::NoteProperty(i)));
        list.add(profile);
    }
}

// Asking each profile for its id makes use of what was loaded, beyond counting it. The destructor
// may write the file again, so main puts fresh bytes in place before each case.
size_t read_profiles(const std::string& path)
{
    ProfileList list(path);
    size_t      count = list.size();
    for (size_t i = 0; i < count; ++i) (void)list.at(i)->id_text();
    return count;
}

void write_description(const std::string& folder)
{
    SaveSlots(folder).write_slot(
        "save0", "a description", "Caption", [](io::OStream& out) { out.write_int8(0); }, nullptr);
}

// The caption is the last field of the description file, so finding it whole stands for one
// complete read. The list is checked for being empty before its first entry is used.
size_t read_description(const std::string& folder)
{
    SaveSlots slots(folder);
    slots.refresh_load_slots();
    if (slots.slots().empty()) return 0;
    const SaveInfo& info = slots.slots()[0].info;
    (void)info.time_text();
    return info.caption() == "Caption" ? 1 : 0;
}

size_t read_resources(const std::string& path)
{
    ResourceRegistry registry(path);
    return registry.groups().size();
}

void write_progress(const std::string& path)
{
    ProgressTable table(path);
    for (int label = 0; label < 3; ++label) {
        // find adds an entry for a label it does not have yet and returns it by reference, so the
        // steps are recorded in the table itself. The times are distinct per label: label 2 at
        // step 4 gets 162.
        ProgressInfo& info = table.find("game " + std::to_string(label) + " init");
        for (int32_t step = 0; step < 5; ++step) info.record(step, step * 40 + label);
    }
    table.save();
}

size_t read_progress(const std::string& path)
{
    ProgressTable table(path);
    table.load();
    float sum = 0;
    for (const auto& [label, info] : table.infos()) sum += info.fraction(2);
    // The sum brings every fraction into the result: a negative sum or one that is not a number
    // fails this test and gives 0.
    return sum >= 0 ? table.infos().size() : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const long     cases = argc > 1 ? std::atol(argv[1]) : 2000;
    const unsigned seed = argc > 2 ? unsigned(std::atol(argv[2])) : 1u;
    orvel::test::ScratchFolder folder;
    const std::string   slots = folder / "slots/";
    std::filesystem::create_directories(slots);

    Kind kinds[] = {
        {"replay", write_recording, play_recording, 8},
        {"profiles", write_profiles, read_profiles, 3},
        {"slot description", [&](const std::string&) { write_description(slots); },
         [&](const std::string&) { return read_description(slots); }, 1},
        {"resources list",
         [](const std::string& path) {
             // The registry reads its file on construction, as read_resources relies on, and
             // writes on the explicit save at the end.
             ResourceRegistry registry(path);
             for (const char* group : {"menu", "game a", "game b"}) {
                 registry.begin_group(group);
                 registry.record_texture(std::string(group) + ".dds", 3);
                 registry.record_model("m");
                 registry.record_second_model("s");
                 registry.record_font("f");
             }
             registry.save();
         },
         read_resources, 3},
        {"progress file", write_progress, read_progress, 3},
    };

    // With the default 2000 cases and five kinds this is 400 each. A count too small to share out,
    // or an argument that is no number, still gives one case per kind.
    const long   per_kind = std::max(1L, cases / long(std::size(kinds)));
    // One generator runs through all kinds in turn, so repeating a case takes the same seed and
    // the same number of cases.
    std::mt19937 random(seed);
    int          failures = 0;
    for (Kind& kind : kinds) {
        const bool        description = std::string(kind.name) == "slot description";
        // The slot functions take a folder and choose the file name themselves, so this path must
        // name the file they use. The .sav beside it is not damaged, which keeps the slot listed.
        const std::string path = description ? slots + "save0.dat" : folder / (std::string(kind.name) + ".dat");
        kind.write_seed(path);
        // Each case damages this intact copy, so damage does not pile up from one case to the
        // next.
        const std::string original = orvel::test::read_file(path);
        if (kind.read(path) != kind.seed_count) {
            std::printf("%s: the seed reads back %zu, not %zu\n", kind.name, kind.read(path), kind.seed_count);
            ++failures;
        }
        double slowest = 0;
        long   slow = 0;
        for (long c = 0; c < per_kind; ++c) {
            orvel::test::write_file(path, ek::test::mutated(original, random));
            // The clock starts after the file is written, so the time measured is that of the
            // reader alone.
            auto start = std::chrono::steady_clock::now();
            kind.read(path);
            double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            slowest = std::max(slowest, seconds);
            if (seconds > 2.0) ++slow;
        }
        std::printf("%s: %ld cases, slowest %.3f s, over 2 s: %ld\n", kind.name, per_kind, slowest, slow);
        if (slow) ++failures;
    }
    return failures ? 1 : 0;
}
