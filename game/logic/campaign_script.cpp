/*
 * Lets scripts read and change the campaign and its level data through plain functions that take
 * and return 32-bit words. A native turns its words back into native references, does its work on
 * CampaignProperty or CampaignLevelData, and answers a number or the address of a handle. The
 * methods run inside guarded_, which turns an exception into a recorded script error and a
 * fallback result. The two exporters at the end declare the classes and list the natives with
 * their script names and signatures, so a changed native needs its table row changed too.
 */
#include "game/logic/campaign_script.h"

#include <exception>
#include <vector>

#include "foundation/core/exception.h"

#include "game/logic/campaign_level_data.h"
#include "game/logic/campaign_property.h"
#include "game/logic/game.h"
#include "game/logic/level_hooks.h"
#include "game/logic/obj.h"
#include "game/logic/script_importers.h"
#include "game/logic/world_i.h"
#include "vyn/binding/context.h"
#include "vyn/binding/program.h"

namespace orvel::ek {
namespace {

// Used both to declare the class and as the owner of its methods. The routines run from
// campaign_property.cpp name the same class, as a pointer, in their argument type.
const char campaign_class_[] = "class orvel::ek::CampaignProperty";
const char level_data_class_[] = "class orvel::ek::CampaignLevelData";

// Runs the body; an exception becomes a recorded script error and the fallback result.
template <class R, class F>
R guarded_(R fallback, F body)
{
    // The fallback fixes the result type, and the body's result is converted to it. This is why
    // natives without a result still pass 0 and return 0 from their bodies.
    try {
        return body();
    } catch (const std::exception& e) {
        vyn::vyn_err_fnc(e.what());
    } catch (...) {
        vyn::vyn_err_fnc("Unknown exception.");
    }
    return fallback;
}

template <class T>
T& self_(uint32_t word)
{
    // The word is the object's plain address, read as the class its exported method belongs to; a
    // null word becomes a script error through guarded_.
    auto* object = reinterpret_cast<T*>(word);
    if (!object) throw Exception("Null object.");
    return *object;
}

const io::Object& item_(uint32_t word)
{
    // The word is read as an io::Object and cast across to ItemI. A null word, an object that is
    // no item and an item without an object all end in the same error.
    auto* item = dynamic_cast<ItemI*>(reinterpret_cast<io::Object*>(word));
    io::Object* object = item ? item->object() : nullptr;
    if (!object) throw Exception("Null item.");
    return *object;
}

// The handle that holds the character already: the campaign's (roster, party, its level data),
// the current level's data, or its game's. Empty when none of them holds it.
SubjectRef held_handle_(const CampaignProperty& campaign, Obj* object)
{
    // Searched in this order: roster, party, the campaign's own level data, then the current
    // level's, with subjects before in-game characters.
    std::vector<const std::vector<SubjectRef>*> groups = {&campaign.roster(), &campaign.party()};
    const CampaignLevelData* own = campaign.level_data().get();
    const auto*              current = dynamic_cast<const CampaignLevelData*>(ek::dynamic_data().get());
    // Either pointer may be null and is skipped. If both are the same data, it is merely searched
    // twice.
    for (const CampaignLevelData* data : {own, current}) {
        if (!data) continue;
        groups.push_back(&data->subjects());
        groups.push_back(&data->in_game());
    }
    for (const std::vector<SubjectRef>* group : groups)
        for (const SubjectRef& handle : *group)
            if (handle.get() == object) return handle;
    // The last resort is the game the object belongs to; without a game the empty handle tells the
    // caller to make a first one.
    return object->game() ? object->game()->object_handle(object) : SubjectRef();
}

// Scripts hold a character handle by its address (the class SharedPtr<Subject>: object, counts).
static_assert(sizeof(SubjectRef) == 8);
// Takes a reference because the address itself is the answer. The handle must live in a lasting
// container: a word made from a local copy would point at nothing once the native returns.
uint32_t handle_word_(const SubjectRef& handle) { return vyn::to_word(&handle); }

// The index checked against the number of subjects.
size_t subject_index_(const CampaignLevelData& data, uint32_t index)
{
    // With 3 subjects, 0 to 2 pass. The index is unsigned, so a script's -1 arrives as 4294967295
    // and is refused as well.
    if (index >= data.subjects().size()) throw Exception("Subject index out of range.");
    return index;
}

}  // namespace

namespace campaign_script {

// A free function with no object word; the campaign comes from the current profile.
void set_new_arena_hiscore(uint32_t level, uint32_t score, uint32_t complete)
{
    if (CampaignProperty* campaign = current_campaign()) campaign->set_new_arena_hiscore(level, score, complete);
}

uint32_t hero_average_level(uint32_t self)
{
    return guarded_(0u, [&] { return uint32_t(self_<CampaignProperty>(self).hero_average_level()); });
}

void add_subject(uint32_t self, uint32_t subject)
{
    guarded_(0, [&] {
        // Null words and objects that are not characters both give a null pointer here and the
        // same error.
        auto* character = dynamic_cast<SubjectI*>(reinterpret_cast<Obj*>(subject));
        if (!character || !character->obj()) throw Exception("Null subject.");
        // One owner per character: a held one is shared through its handle, a new one gets its
        // first handle here.
        CampaignProperty& campaign = self_<CampaignProperty>(self);
        Obj*              object = character->obj();
        SubjectRef        handle = held_handle_(campaign, object);
        // A second owner with counts of its own would release the character while the first still
        // used it, so a new handle is made only if the search found none.
        campaign.add_subject(handle ? handle : SubjectRef(object));
        return 0;
    });
}

void clear_shop(uint32_t self)
{
    guarded_(0, [&] { self_<CampaignProperty>(self).clear_shop(); return 0; });
}

void add_shop_items(uint32_t self, uint32_t item, int32_t n)
{
    // The item is checked even when n is 0 or less, so a null item is an error although nothing
    // would be added.
    guarded_(0, [&] { self_<CampaignProperty>(self).add_shop_items(item_(item), n); return 0; });
}
// Needs no guard of its own, since the call it forwards to has one.
void add_shop_item(uint32_t self, uint32_t item) { add_shop_items(self, item, 1); }

void add_baggage_items(uint32_t self, uint32_t item, int32_t n)
{
    guarded_(0, [&] { self_<CampaignProperty>(self).add_baggage_items(item_(item), n); return 0; });
}
void add_baggage_item(uint32_t self, uint32_t item) { add_baggage_items(self, item, 1); }

void set_money(uint32_t self, uint32_t money)
{
    // Declared UInt for scripts but kept signed, so a word of 4294967295 becomes -1.
    guarded_(0, [&] { self_<CampaignProperty>(self).set_money(int32_t(money)); return 0; });
}

void set_slots(uint32_t self, int32_t heroes, int32_t others)
{
    // Called from a mission's init routine, this already counts for that mission, because
    // init_mission fits the party after the routine ends.
    guarded_(0, [&] { self_<CampaignProperty>(self).set_slots(heroes, others); return 0; });
}

void set_max_arena_level(uint32_t self, int32_t level)
{
    guarded_(0, [&] { self_<CampaignProperty>(self).set_max_arena_level(level); return 0; });
}

int32_t max_arena_level(uint32_t self)
{
    return guarded_(0, [&] { return self_<CampaignProperty>(self).max_arena_level(); });
}

uint32_t arena_hiscore_level(uint32_t self)
{
    return guarded_(0u, [&] { return self_<CampaignProperty>(self).arena_hiscore_level(); });
}

uint32_t arena_hiscore_levels_complete(uint32_t self)
{
    return guarded_(0u, [&] { return self_<CampaignProperty>(self).arena_levels_complete(); });
}

uint32_t n_subjects(uint32_t self)
{
    return guarded_(0u, [&] { return uint32_t(self_<CampaignLevelData>(self).subjects().size()); });
}

uint32_t subject(uint32_t self, uint32_t index)
{
    return guarded_(0u, [&] {
        CampaignLevelData& data = self_<CampaignLevelData>(self);
        // The subscript yields a reference into the data's own vector, so the script gets the
        // address of the kept handle.
        return handle_word_(data.subjects()[subject_index_(data, index)]);
    });
}

uint32_t create_in_game_subject(uint32_t self, uint32_t index)
{
    return guarded_(0u, [&] {
        CampaignLevelData& data = self_<CampaignLevelData>(self);
        // Checked before anything is created, so a bad index makes no character. The same index
        // then addresses in_game, which relies on the created character being kept at the position
        // of its subject.
        const size_t at = subject_index_(data, index);
        data.create_in_game_subject(at);
        return handle_word_(data.in_game()[at]);
    });
}

int32_t base_subject_level(uint32_t self)
{
    return guarded_(0, [&] { return self_<CampaignLevelData>(self).base_subject_level(); });
}

}  // namespace campaign_script

namespace {

template <class F>
uint32_t address_(F* function)
{
    // Compiles only where a function pointer fits in 32 bits, the word size that scripts use for
    // addresses.
    return reinterpret_cast<uint32_t>(function);
}

const vyn::ArgDescriptor void_ = {"void", 0, 0, 0, 0, 0};
const vyn::ArgDescriptor int_ = {"Int", 0, 0, 0, 0, 0};
const vyn::ArgDescriptor uint_ = {"UInt", 0, 0, 0, 0, 0};
const vyn::ArgDescriptor subject_ = {"class orvel::ek::Subject", 1, 0, 1, 0, 0};
const vyn::ArgDescriptor item_arg_ = {"class orvel::ek::Item", 1, 0, 1, 0, 0};
// The type of the word that handle_word_ answers: the address of a handle, not of the character it
// holds.
const vyn::ArgDescriptor handle_ = {"class orvel::SharedPtr<class orvel::ek::Subject>", 1, 0, 1, 0, 0};

struct Method {
    const char*              name;
    const char*              owner;
    uint32_t                 address;
    // Leaves out the result, so types[count] is the result type. add_shop_items has count 2 and
    // the types item, Int, void; four entries leave room for three arguments.
    int                      count;
    vyn::ArgDescriptor       types[4];   // the arguments, then the result
};

// Taking the array by reference lets N follow the table, so a new row is exported without a count
// to maintain.
template <size_t N>
void export_methods_(const Method (&methods)[N])
{
    for (const Method& method : methods)
        vyn::export_method(method.address, method.name, method.owner, method.count, method.types);
}

}  // namespace

// Natives are seen by their own addresses; a level data is its LevelDynamicDataI part at 0.
void CampaignLevelDataVynExporter::declare_types()
{
    // Ties the literal sizes below to the real layout: a member added to either class stops the
    // build until the declaration is changed to match.
    static_assert(sizeof(CampaignLevelData) == 32 && sizeof(LevelDynamicDataI) == 4);
    vyn::ClassDeclaration data(level_data_class_, 32);
    data.add_base("class orvel::ek::LevelDynamicDataI", 4, 0);
    vyn::declare_class(data);
}

void CampaignLevelDataVynExporter::declare_functions()
{
    using namespace campaign_script;
    const char* d = level_data_class_;
    const Method methods[] = {
        {"subject", d, address_(campaign_script::subject), 1, {uint_, handle_}},
        {"create_in_game_subject", d, address_(create_in_game_subject), 1, {uint_, handle_}},
        {"n_subjects", d, address_(n_subjects), 0, {uint_}},
        {"base_subject_level", d, address_(base_subject_level), 0, {int_}},
    };
    export_methods_(methods);
}

void CampaignPropertyVynExporter::declare_types()
{
    // The campaign's fields live in State behind a pointer, so adding one there does not affect
    // this size.
    static_assert(sizeof(CampaignProperty) == 8);
    vyn::declare_class(vyn::ClassDeclaration(campaign_class_, 8));
}

void CampaignPropertyVynExporter::declare_functions()
{
    using namespace campaign_script;
    const vyn::ArgDescriptor hiscore[4] = {uint_, uint_, uint_, void_};
    // Exported without an owner class, so scripts call it as a free function with three arguments;
    // the fourth descriptor is the result.
    vyn::export_function(address_(set_new_arena_hiscore), "set_new_arena_hiscore", 3, hiscore);

    const char* c = campaign_class_;
    // The qualified names in the rows pick the natives; hero_average_level, for one, also exists
    // as a free function in the surrounding namespace, and the plain name would be ambiguous.
    const Method methods[] = {
        {"hero_average_level", c, address_(campaign_script::hero_average_level), 0, {uint_}},
        {"add_subject", c, address_(campaign_script::add_subject), 1, {subject_, void_}},
        {"clear_shop", c, address_(clear_shop), 0, {void_}},
        {"add_shop_item", c, address_(add_shop_item), 1, {item_arg_, void_}},
        {"add_baggage_item", c, address_(add_baggage_item), 1, {item_arg_, void_}},
        {"add_shop_items", c, address_(add_shop_items), 2, {item_arg_, int_, void_}},
        {"add_baggage_items", c, address_(add_baggage_items), 2, {item_arg_, int_, void_}},
        {"set_money", c, address_(set_money), 1, {uint_, void_}},
        {"set_slots", c, address_(set_slots), 2, {int_, int_, void_}},
        {"set_max_arena_level", c, address_(set_max_arena_level), 1, {int_, void_}},
        {"max_arena_level", c, address_(max_arena_level), 0, {int_}},
        {"arena_hiscore_level", c, address_(arena_hiscore_level), 0, {uint_}},
        {"arena_hiscore_levels_complete", c, address_(arena_hiscore_levels_complete), 0, {uint_}},
    };
    export_methods_(methods);
}

}  // namespace orvel::ek
