// | int32 version 10 | levels | int32 mission index | roster | party | baggage | byte mission
// changed | int32 money | shop | int32 hiscore level, hiscore score, levels complete, max arena
// level, hero slots, other slots | byte party returns | level data | byte completed |
// levels: int32 count (-2 then the count), shared-handle records; roster and party: int32 count,
// compact campaign forms; baggage and shop: int32 count, each baggage's own record. A negative
// or impossible count fails the stream.
#include "game/logic/campaign_property.h"

#include <algorithm>
#include <string>

#include "foundation/io/load_context.h"
#include "foundation/io/object_record.h"
#include "game/logic/campaign_level_data.h"
#include "game/logic/level_vyn.h"
#include "game/logic/obj.h"
#include "game/logic/stream_counts.h"
#include "vyn/binding/program.h"

namespace orvel::ek {

// The property holds this behind a pointer, so a new field here leaves the size of
// CampaignProperty alone, which campaign_script.cpp asserts to be 8 bytes. The copy constructor
// copies it member by member: the vectors get storage of their own, while the handles in them go
// on sharing the same objects. The initializers also serve load, since a field missing from an
// older record keeps what the object already held.
struct CampaignProperty::State {
    std::vector<SharedPtr<LevelVyn>> levels;
    int32_t                          mission_index = 0;
    // Starts true, so a new campaign reports a change before any mission move, until
    // clear_mission_changed is called.
    bool                             mission_changed = true;
    bool                             completed = false;
    SharedPtr<CampaignLevelData>     level_data;
    std::vector<SubjectRef>          roster;
    std::vector<SubjectRef>          party;
    Baggages                         baggage;
    Baggages                         shop;
    int32_t                          money = 100;
    // The hiscore level, hiscore score and levels complete are unsigned here but travel as int32:
    // save casts them one way and read_int_ casts them back, so 4294967295 is stored as -1.
    uint32_t                         hiscore_level = 0;
    uint32_t                         hiscore_score = 0;
    uint32_t                         levels_complete = 0;
    int32_t                          max_arena_level = 0;
    int32_t                          hero_slots = 3;
    int32_t                          other_slots = 1;
    bool                             party_returns = true;
};

namespace {

// Written by save, and the highest version load accepts. A new stored field needs a higher number
// and its own version test in load, or older records would be read out of step.
constexpr int32_t version_ = 10;
constexpr int32_t baggage_width_ = 8;
constexpr int32_t baggage_height_ = 12;

// Runs the script routine void name(CampaignProperty) to its end.
void run_campaign_routine_(const std::string& name, CampaignProperty* campaign)
{
    vyn::Program program;
    // The argument type comes first and the result type last, matching the single word in argv.
    // That word is the campaign's own address, so the routine changes this object and not a copy.
    const char*  types[2] = {"class orvel::ek::CampaignProperty *", "void"};
    program.init(name.c_str(), nullptr, types, 1, 1);
    const uint32_t argv[1] = {vyn::to_word(campaign)};
    program.exec(nullptr, argv, 1);
}

SharedPtr<BaggageI> new_baggage_(int32_t width, int32_t height, bool flag)
{
    SharedPtr<BaggageI> baggage(make_baggage(width, height).release());
    baggage->set_flag(flag);
    return baggage;
}

// A handle without a subject counts as a non-hero, so sorting and slot counting accept it.
bool is_hero_(const SubjectRef& handle)
{
    SubjectI* subject = subject_of(handle);
    return subject && subject->is_hero();
}

// Heroes first, the order kept within each group.
void heroes_first_(std::vector<SubjectRef>& subjects)
{
    std::stable_partition(subjects.begin(), subjects.end(), is_hero_);
}

// Those of the group after its first `slots` leave the party, in order, for the roster's front.
void send_back_(std::vector<SubjectRef>& party, std::vector<SubjectRef>& roster, bool heroes, int32_t slots)
{
    std::vector<SubjectRef> kept, leaving;
    int32_t                 seen = 0;
    for (SubjectRef& subject : party) {
        // The group test comes first, so seen counts only members of the chosen group. With slots
        // 2 and a party of heroes A, B, C and a non-hero x, A and B see 0 and 1 and stay, C sees 2
        // and leaves, and x stays without being counted.
        if (is_hero_(subject) == heroes && seen++ >= slots)
            leaving.push_back(std::move(subject));
        else
            kept.push_back(std::move(subject));
    }
    party = std::move(kept);
    // Inserting the whole list at once keeps its order; pushing one by one to the front would
    // reverse it.
    roster.insert(roster.begin(), leaving.begin(), leaving.end());
}

void write_subjects_(io::OStream& stream, const std::vector<SubjectRef>& subjects)
{
    stream.write_int32(int32_t(subjects.size()));
    for (const SubjectRef& handle : subjects) {
        if (stream.fail()) return;
        if (SubjectI* subject = subject_of(handle)) subject->save_campaign(stream);
    }
}

void read_subjects_(io::IStream& stream, std::vector<SubjectRef>& subjects)
{
    // Cleared before the count is read, so after a failure the list holds only the characters read
    // so far and none of the old ones.
    subjects.clear();
    int32_t count = 0;
    if (!read_count(stream, count, 1, false)) return;
    for (int32_t i = 0; i < count; ++i) {
        SubjectRef subject = new_subject();
        subject_of(subject)->load_campaign(stream);
        // Tested before the push, so a character whose record broke off never enters the list.
        if (stream.fail()) return;
        subjects.push_back(std::move(subject));
    }
}

void write_baggages_(io::OStream& stream, const CampaignProperty::Baggages& baggages)
{
    stream.write_int32(int32_t(baggages.size()));
    for (const auto& baggage : baggages) {
        if (stream.fail()) return;
        baggage->save(stream);
    }
}

void read_baggages_(io::IStream& stream, CampaignProperty::Baggages& baggages)
{
    baggages.clear();
    int32_t count = 0;
    if (!read_count(stream, count, 1, false)) return;
    for (int32_t i = 0; i < count; ++i) {
        SharedPtr<BaggageI> baggage(make_baggage().release());
        baggage->load(stream);
        // As with the characters, a baggage that failed to load is dropped and the complete ones
        // before it stay.
        if (stream.fail()) return;
        baggages.push_back(std::move(baggage));
    }
}

// A new copy of the item; under a current copy context the one copy of it that the context holds.
SharedPtr<io::Object> item_copy_(const io::Object& item)
{
    LoadContext* context = LoadContext::current();
    if (!context) return SharedPtr<io::Object>(copy_object(&item));
    // The lookup goes by the address of the source item, so two equal but separate items still get
    // a copy each.
    if (SharedPtr<io::Object> shared = context->find_ref<io::Object>(&item)) return shared;
    SharedPtr<io::Object> copy(copy_object(&item));
    // Recorded before returning, so the next request for the same item under this context finds
    // this copy.
    context->insert(&item, copy);
    return copy;
}

void add_items_(CampaignProperty::Baggages& baggages, const io::Object& item, int32_t n)
{
    // Without a copy context, n = 3 makes three separate copies; with one, the same shared copy is
    // offered three times.
    for (int32_t i = 0; i < n; ++i) {
        SharedPtr<io::Object> copy = item_copy_(item);
        // Baggages are tried in order and the first that accepts the copy ends the search, so
        // earlier ones fill up first.
        for (const auto& baggage : baggages)
            if (baggage->put(copy)) break;
    }
}

bool read_byte_(io::IStream& stream, bool& field)
{
    // Read into a local first, so a failed read leaves the field with its former value.
    bool value = false;
    stream.read_bool(value);
    if (stream.fail()) return false;
    field = value;
    return true;
}

template <class T>
bool read_int_(io::IStream& stream, T& field)
{
    int32_t value = 0;
    stream.read_int32(value);
    if (stream.fail()) return false;
    // The conversion lets one reader serve both signed and unsigned fields, undoing the casts made
    // in save.
    field = T(value);
    return true;
}

}  // namespace

CampaignProperty::CampaignProperty() : state_(std::make_unique<State>())
{
    // Baggage and shelves must exist before the script runs, because its add functions only put
    // items into baggages already in these lists.
    for (int i = 0; i < 3; ++i) state_->baggage.push_back(new_baggage_(baggage_width_, baggage_height_, false));
    for (int i = 0; i < 9; ++i) state_->shop.push_back(new_baggage_(baggage_width_, baggage_height_, true));
    try {
        run_campaign_routine_("init_campaign", this);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the address
        // handed to the script has to be forgotten here as well.
        vyn::object_forget(this);
        throw;
    }
}

// Baggages, shelves, characters and level data are shared with the source, so emptying a shelf
// through one campaign shows in the other. Money, slots and the lists themselves are separate.
CampaignProperty::CampaignProperty(const CampaignProperty& other)
    : ProfileProperty(other), state_(std::make_unique<State>(*other.state_)) {}

CampaignProperty::~CampaignProperty() { vyn::object_forget(this); }

// ---- persistence ----

void CampaignProperty::save(io::OStream& stream)
{
    // Nothing in the stream names the fields, so the order of writes here has to match the order
    // of reads in load.
    State& s = *state_;
    stream.write_int32(version_);
    stream.write_int32(int32_t(s.levels.size()));
    for (const auto& level : s.levels) {
        if (stream.fail()) break;
        io::write_shared(stream, level);
    }
    stream.write_int32(s.mission_index);
    write_subjects_(stream, s.roster);
    write_subjects_(stream, s.party);
    write_baggages_(stream, s.baggage);
    stream.write_bool(s.mission_changed);
    stream.write_int32(s.money);
    write_baggages_(stream, s.shop);
    stream.write_int32(int32_t(s.hiscore_level));
    stream.write_int32(int32_t(s.hiscore_score));
    stream.write_int32(int32_t(s.levels_complete));
    stream.write_int32(s.max_arena_level);
    stream.write_int32(s.hero_slots);
    stream.write_int32(s.other_slots);
    stream.write_bool(s.party_returns);
    io::write_shared(stream, s.level_data);
    stream.write_bool(s.completed);
}

void CampaignProperty::load(io::IStream& stream)
{
    State&  s = *state_;
    int32_t version = 0;
    if (!read_int_(stream, version)) return;
    // Refused before any field is touched, so an unknown version leaves the campaign as it was.
    if (version < 0 || version > version_) {
        TextualErrorInfo detail("Unknown campaign version.");
        stream.add_failure_(io::state_fail, &detail);
        return;
    }
    s.levels.clear();
    int32_t count = 0;
    if (!read_count(stream, count, 8)) return;
    for (int32_t i = 0; i < count; ++i) {
        SharedPtr<LevelVyn> level;
        io::read_shared(stream, level);
        // A level is appended only after it was read whole; levels read before a failure stay in
        // the list.
        if (stream.fail()) return;
        s.levels.push_back(std::move(level));
    }
    if (!read_int_(stream, s.mission_index)) return;
    read_subjects_(stream, s.roster);
    if (stream.fail()) return;
    read_subjects_(stream, s.party);
    if (stream.fail()) return;
    read_baggages_(stream, s.baggage);
    if (stream.fail()) return;
    if (version >= 1 && !read_byte_(stream, s.mission_changed)) return;
    if (version >= 2 && !read_int_(stream, s.money)) return;
    // For versions 0 to 2 the shelves are left alone, keeping what they held before the load.
    if (version >= 3) {
        read_baggages_(stream, s.shop);
        if (stream.fail()) return;
    }
    // Stream order differs here from the order in which versions added fields. A version 8 record
    // goes from the hiscore level straight to the slots. Version 9 puts the score and the max
    // arena level between them, and version 10 adds levels complete between those two, which is
    // why its test is nested.
    if (version >= 4 && !read_int_(stream, s.hiscore_level)) return;
    if (version >= 9) {
        if (!read_int_(stream, s.hiscore_score)) return;
        if (version >= 10 && !read_int_(stream, s.levels_complete)) return;
        if (!read_int_(stream, s.max_arena_level)) return;
    }
    if (version >= 5 && (!read_int_(stream, s.hero_slots) || !read_int_(stream, s.other_slots))) return;
    if (version >= 6 && !read_byte_(stream, s.party_returns)) return;
    if (version >= 7) {
        // A local handle receives the record, so a failure keeps the previous level data.
        SharedPtr<CampaignLevelData> data;
        io::read_shared(stream, data);
        if (stream.fail()) return;
        s.level_data = data;
    }
    // The last field, so a failed read needs no early return; the stream itself carries the
    // failure.
    if (version >= 8) read_byte_(stream, s.completed);
}

// ---- missions ----

const std::vector<SharedPtr<LevelVyn>>& CampaignProperty::levels() const { return state_->levels; }
void    CampaignProperty::add_level(const SharedPtr<LevelVyn>& level) { state_->levels.push_back(level); }
int32_t CampaignProperty::mission_index() const { return state_->mission_index; }

SharedPtr<LevelVyn> CampaignProperty::current_level() const
{
    const State& s = *state_;
    // The index may equal the number of levels once the campaign is completed: with 3 levels it
    // then is 3, and the result is empty. The negative test comes first because the cast would
    // turn -1 into a huge value.
    if (s.mission_index < 0 || size_t(s.mission_index) >= s.levels.size()) return {};
    return s.levels[size_t(s.mission_index)];
}

void CampaignProperty::next_mission()
{
    State& s = *state_;
    if (s.levels.empty() || !s.party_returns) return;
    // With 3 levels, index 1 becomes 2 and the routine for mission 3 runs. From index 2 the other
    // branch sets completed and moves the index to 3, running no routine.
    if (s.mission_index < int32_t(s.levels.size()) - 1) {
        ++s.mission_index;
        init_mission();
        s.mission_changed = true;
    } else {
        s.completed = true;
        ++s.mission_index;
        s.mission_changed = true;
    }
}

void CampaignProperty::previous_mission()
{
    State& s = *state_;
    // At index 0 nothing happens. Unlike next_mission, this does not ask whether the party
    // returns.
    if (s.levels.empty() || s.mission_index <= 0) return;
    --s.mission_index;
    s.mission_changed = true;
    init_mission();
}

bool CampaignProperty::mission_changed() const { return state_->mission_changed; }
void CampaignProperty::clear_mission_changed() { state_->mission_changed = false; }
bool CampaignProperty::completed() const { return state_->completed; }

void CampaignProperty::init_mission()
{
    State& s = *state_;
    // Routine names count from 1, so index 0 runs "init_campaign_mission_1". Widening to 64 bits
    // first keeps the addition from overflowing.
    run_campaign_routine_("init_campaign_mission_" + std::to_string(int64_t(s.mission_index) + 1), this);
    heroes_first_(s.party);
    // Counted after the routine has run, since it may have changed the party or the slots. Sending
    // heroes back does not alter the number of others, so both counts hold for the two calls
    // below.
    int32_t heroes = int32_t(std::count_if(s.party.begin(), s.party.end(), is_hero_));
    int32_t others = int32_t(s.party.size()) - heroes;
    if (heroes > s.hero_slots) send_back_(s.party, s.roster, true, std::max(s.hero_slots, 0));
    if (others > s.other_slots) send_back_(s.party, s.roster, false, std::max(s.other_slots, 0));
    // Those sent back sit at the roster's front, others before heroes. With slots 3 and 1, roster
    // hero R and party H1 to H4, x, y, the roster becomes y, H4, R, and this regroups it to H4, R,
    // y.
    heroes_first_(s.roster);
}

// ---- characters ----

const std::vector<SubjectRef>& CampaignProperty::roster() const { return state_->roster; }
const std::vector<SubjectRef>& CampaignProperty::party() const { return state_->party; }
std::vector<SubjectRef>&       CampaignProperty::roster() { return state_->roster; }
std::vector<SubjectRef>&       CampaignProperty::party() { return state_->party; }
// Appended at the end even for a hero; the next init_mission restores the heroes-first order.
void    CampaignProperty::add_subject(const SubjectRef& subject) { state_->roster.push_back(subject); }
int32_t CampaignProperty::hero_slots() const { return state_->hero_slots; }
int32_t CampaignProperty::other_slots() const { return state_->other_slots; }

// Moves nobody by itself; the party is fitted to the new numbers at the end of the next
// init_mission.
void CampaignProperty::set_slots(int32_t heroes, int32_t others)
{
    state_->hero_slots = heroes;
    state_->other_slots = others;
}

int32_t CampaignProperty::hero_average_level() const
{
    // The qualifier is needed because the member of the same name would hide the free function.
    return ek::hero_average_level({&state_->roster, &state_->party});
}

const SharedPtr<CampaignLevelData>& CampaignProperty::level_data() const { return state_->level_data; }
void CampaignProperty::set_level_data(const SharedPtr<CampaignLevelData>& data) { state_->level_data = data; }
bool CampaignProperty::party_returns() const { return state_->party_returns; }
void CampaignProperty::set_party_returns(bool returns) { state_->party_returns = returns; }

void CampaignProperty::take_back_party()
{
    State& s = *state_;
    if (!s.level_data || !s.party_returns) return;
    // The new party is built aside, so an exception while copying leaves the old party and the
    // level data in place.
    std::vector<SubjectRef> party;
    for (size_t i = 0; i < s.level_data->in_game().size(); ++i)
        if (SubjectRef copy = s.level_data->in_game_copy(i)) party.push_back(std::move(copy));
    // Has to come before the loop that restores life, which would otherwise bring dead non-heroes
    // back with 1 life point.
    std::erase_if(party, [](const SubjectRef& handle) {
        SubjectI* subject = subject_of(handle);
        return !subject->is_hero() && subject->life() == 0;
    });
    for (const SubjectRef& handle : party) {
        SubjectI* subject = subject_of(handle);
        if (subject->life() <= 0) subject->set_life(1);
    }
    s.party = std::move(party);
    // With the level data gone, a second call returns at the first test and cannot replace the
    // party again.
    s.level_data.reset();
}

// ---- baggage, shop, money ----

const CampaignProperty::Baggages& CampaignProperty::baggage() const { return state_->baggage; }
const CampaignProperty::Baggages& CampaignProperty::shop() const { return state_->shop; }

void CampaignProperty::clear_shop()
{
    // The shelves stay in the list and only their contents go, so add_shop_items still has places
    // to fill.
    for (const auto& shelf : state_->shop) shelf->clear();
}

void CampaignProperty::add_shop_items(const io::Object& item, int32_t n) { add_items_(state_->shop, item, n); }
void CampaignProperty::add_baggage_items(const io::Object& item, int32_t n) { add_items_(state_->baggage, item, n); }
int32_t CampaignProperty::money() const { return state_->money; }
void    CampaignProperty::set_money(int32_t money) { state_->money = money; }

// ---- arena ----

void CampaignProperty::set_new_arena_hiscore(uint32_t level, uint32_t score, uint32_t complete)
{
    State& s = *state_;
    // The level decides first and the score only breaks ties. From level 5 with score 100, a
    // result of 6 with 20 stores 6 and 20, although the score drops; 4 with 999 then changes
    // neither.
    if (level > s.hiscore_level) {
        s.hiscore_level = level;
        s.hiscore_score = score;
    } else if (level == s.hiscore_level) {
        s.hiscore_score = std::max(s.hiscore_score, score);
    }
    // Kept as a maximum of its own, so it can rise even when the level and score do not beat the
    // record.
    s.levels_complete = std::max(s.levels_complete, complete);
}

uint32_t CampaignProperty::arena_hiscore_level() const { return state_->hiscore_level; }
uint32_t CampaignProperty::arena_hiscore_score() const { return state_->hiscore_score; }
uint32_t CampaignProperty::arena_levels_complete() const { return state_->levels_complete; }
int32_t  CampaignProperty::max_arena_level() const { return state_->max_arena_level; }
// Stored as given, so unlike the hiscore it can also go down.
void     CampaignProperty::set_max_arena_level(int32_t level) { state_->max_arena_level = level; }

}  // namespace orvel::ek
