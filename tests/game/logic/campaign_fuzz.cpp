// Mutated campaign records: a campaign with levels, characters, baggage, shop and level data,
// damaged by random edits and read back as the profile reads its properties (a new record runs
// "init_campaign"), must fail cleanly or read whole, never crash; what was read is then used:
// saved again, its party taken back through "temp.sb", its next mission started.
//
//   campaign_fuzz [cases [seed]]      (default 2000 cases, seed 1)
//
// Prints the counts of reads that failed, that read whole, and of unexpected exceptions; exits
// non-zero when there was any unexpected exception.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>

#include "foundation/io/object_record.h"
#include "game/logic/campaign_level_data.h"
#include "game/logic/campaign_property.h"
#include "game/logic/campaign_script.h"
#include "game/logic/level_vyn.h"
#include "tests/game/logic/campaign_objects.h"
#include "tests/game/logic/fuzz_mutation.h"
#include "tests/test_files.h"
#include "vyn/binding/context.h"
#include "vyn/binding/exporters.h"
#include "vyn/compiler/declarations/runtime_startup.h"

using namespace orvel;
using namespace orvel::ek;
using namespace orvel::ek::test;

namespace {

void start_scripts()
{
    vyn::runtime_startup_install();
    vyn::context_ensure();
    for (const char* name : {"class orvel::ek::Subject", "class orvel::ek::Item"})
        vyn::declare_class(vyn::ClassDeclaration(name, 4));
    declare_campaign_exports();
    std::string path = std::string(ORVEL_TEST_DATA) + "/game/levels/campaign.vyn";
    vyn::include_file(path.c_str());
}

std::string sample()
{
    SharedPtr<ProfileProperty> property(new CampaignProperty);
    auto& campaign = static_cast<CampaignProperty&>(*property);
    SharedPtr<LevelVyn> first(new LevelVyn("../VYN/mission1"));
    first->info();
    for (int i = 0; i < 3; ++i) campaign.add_level(i == 1 ? first : SharedPtr<LevelVyn>(new LevelVyn("../VYN/mission3")));
    campaign.roster() = {SubjectRef(new TestSubject("r0", true, 2)), SubjectRef(new TestSubject("r1", false, 3))};
    campaign.party() = {SubjectRef(new TestSubject("p0", true, 4, 0)), SubjectRef(new TestSubject("p1", false, 1, 0))};
    TestItem item(5);
    campaign.add_baggage_items(item, 3);
    campaign.add_shop_items(item, 2);
    SharedPtr<CampaignLevelData> data(new CampaignLevelData);
    for (const SubjectRef& subject : campaign.party()) data->add_subject(subject);
    data->create_in_game_subject(0);
    data->create_in_game_subject(1);
    campaign.set_level_data(data);
    campaign.set_new_arena_hiscore(3, 40, 2);

    std::stringbuf buffer(std::ios_base::out | std::ios_base::binary);
    io::OStream    out(&buffer);
    io::write_shared(out, property);
    return buffer.str();
}

struct Counts {
    long failed = 0;
    long whole = 0;
    long raised = 0;
    long unexpected = 0;
};

void run_case(const std::string& bytes, bool raising, Counts& counts)
{
    std::stringbuf buffer(bytes, std::ios_base::in | std::ios_base::binary);
    io::IStream    in(&buffer);
    if (!raising) in.exceptions(0);
    try {
        SharedPtr<ProfileProperty> property;
        try {
            io::read_shared(in, property);
        } catch (const io::Failure&) {
            ++counts.raised;
        }
        (in.fail() || !property ? counts.failed : counts.whole) += 1;
        auto* campaign = dynamic_cast<CampaignProperty*>(property.get());
        if (!campaign) return;
        std::stringbuf again(std::ios_base::out | std::ios_base::binary);
        io::OStream    out(&again);
        campaign->save(out);
        campaign->hero_average_level();
        campaign->current_level();
        try {
            campaign->take_back_party();
            campaign->next_mission();
        } catch (const Exception&) {
            // A failed copy or a mission the scripts do not know: raised, nothing broken.
        }
    } catch (const std::exception& e) {
        ++counts.unexpected;
        std::fprintf(stderr, "unexpected exception: %s\n", e.what());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    long     cases = argc > 1 ? std::atol(argv[1]) : 2000;
    uint32_t seed = argc > 2 ? uint32_t(std::strtoul(argv[2], nullptr, 0)) : 1u;

    orvel::test::ScratchFolder folder;   // "temp.sb" goes there
    std::filesystem::current_path(folder.path);
    start_scripts();
    std::string  original = sample();
    std::mt19937 random(seed);
    Counts       counts;
    auto         start = std::chrono::steady_clock::now();
    run_case(original, true, counts);
    if (counts.failed != 0 || counts.unexpected != 0) {
        std::fprintf(stderr, "the undamaged sample does not read back\n");
        return 1;
    }
    for (long i = 0; i < cases; ++i) run_case(mutated(original, random), i % 2 == 0, counts);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%ld cases (seed %u, sample %zu bytes): %ld failed (%ld raised), %ld read whole, "
                "%ld unexpected exceptions, %.1f s\n",
                cases, seed, original.size(), counts.failed, counts.raised, counts.whole - 1, counts.unexpected,
                seconds);
    std::filesystem::current_path("/");
    vyn::done();
    return counts.unexpected == 0 ? 0 : 1;
}
