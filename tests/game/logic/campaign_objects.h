// Characters and items of the campaign tests, registered in campaign_test_registrations.cpp.
#pragma once

#include <string>
#include <vector>

#include "foundation/io/object_stream.h"
#include "game/logic/campaign_script.h"
#include "game/logic/obj.h"
#include "game/logic/subject_i.h"
#include "game/logic/world_i.h"

namespace orvel::ek::test {

// A character: name, hero tag, level and life in its compact form (version byte first). A
// broken one writes a string length its form cannot hold.
class TestSubject : public Obj, public SubjectI {
    // Stored under Subject's name rather than its own, the same name the fixtures declare to the
    // script system.
    ORVEL_STORED_TYPE("class orvel::ek::Subject")

    TestSubject() = default;
    TestSubject(std::string name, bool hero, int32_t level, int32_t life = 10)
        : name(std::move(name)), hero(hero), level_(level), life_(life) {}

    int32_t player_id() const override { return 0; }
    Obj*    obj() override { return this; }
    bool    is_hero() const override { return hero; }
    int32_t level() const override { return level_; }
    int32_t life() const override { return life_; }
    void    set_life(int32_t life) override { life_ = life; }
    bool    is_removed() const override { return removed; }

    void save_campaign(io::OStream& stream) override
    {
        stream.write_int8(0);
        if (broken) {
            // Stands where the length of the name would be: 1,073,741,824 is announced and no text
            // follows, so the form ends after 5 bytes.
            stream.write_int32(0x40000000);
            return;
        }
        stream.write_string(name);
        stream.write_bool(hero);
        stream.write_int32(level_);
        stream.write_int32(life_);
    }
    void load_campaign(io::IStream& stream) override
    {
        // Reads in the order in which save_campaign writes. The removed and broken marks are not
        // stored, so a copy made through a stream into a new object has both false.
        int8_t version = 0;
        stream.read_int8(version);
        stream.read_string(name);
        stream.read_bool(hero);
        stream.read_int32(level_);
        stream.read_int32(life_);
    }
    void save(io::OStream& stream) override
    {
        // The full form is the Obj part followed by the compact form, and load has to take them in
        // the same order.
        Obj::save(stream);
        save_campaign(stream);
    }
    void load(io::IStream& stream) override
    {
        Obj::load(stream);
        load_campaign(stream);
    }

    std::string name;
    bool        hero = false;
    int32_t     level_ = 0;
    int32_t     life_ = 0;
    bool        removed = false;
    bool        broken = false;
};

inline SubjectRef subject(std::string name, bool hero, int32_t level = 1, int32_t life = 10)
{
    // Each call makes a new character under a new handle. To hold one character in two places,
    // copy the handle: wrapping its pointer again would start a second count and destroy it twice.
    return SubjectRef(new TestSubject(std::move(name), hero, level, life));
}
// The handle must hold a TestSubject, since the result of the cast is dereferenced at once;
// names() asks first whether the handle is empty.
inline TestSubject& as_test(const SubjectRef& handle) { return *dynamic_cast<TestSubject*>(handle.get()); }
inline std::vector<std::string> names(const std::vector<SubjectRef>& handles)
{
    std::vector<std::string> result;
    // An empty handle still yields an entry, so positions in the result match those in the list.
    for (const SubjectRef& handle : handles) result.push_back(handle ? as_test(handle).name : "(none)");
    return result;
}

// An item with one value; copies count themselves.
class TestItem : public io::Object, public ItemI {
    ORVEL_STORED_TYPE("class orvel::ek::test::TestItem")

    TestItem() = default;
    explicit TestItem(int32_t value) : value(value) {}
    // Copy construction is what counts; building from a value or loading from a stream leaves the
    // number alone.
    TestItem(const TestItem& other) : io::Object(other), ItemI(other), value(other.value) { ++copies(); }

    io::Object* object() override { return this; }
    void        save(io::OStream& stream) override { stream.write_int32(value); }
    void        load(io::IStream& stream) override { stream.read_int32(value); }

    // Returned by reference so that a test can set the count back to 0; it is shared by the whole
    // process.
    static int& copies()
    {
        static int n = 0;
        return n;
    }
    int32_t value = 0;
};

// Declares the campaign's classes and functions into the running script system, with the classes
// they build on (Subject and Item are the caller's).
inline void declare_campaign_exports()
{
    // The base classes come first, then the types of both exporters, then the functions of either,
    // so that a signature may name a class from the other exporter.
    vyn::declare_class(vyn::ClassDeclaration("class orvel::ek::Game", 4));
    vyn::declare_class(vyn::ClassDeclaration("class orvel::ek::LevelDynamicDataI", 4));
    vyn::declare_class(vyn::ClassDeclaration("class orvel::SharedPtr<class orvel::ek::Subject>", 8));
    CampaignLevelDataVynExporter level_data;
    CampaignPropertyVynExporter  campaign;
    level_data.declare_types();
    campaign.declare_types();
    level_data.declare_functions();
    campaign.declare_functions();
}

}  // namespace orvel::ek::test
