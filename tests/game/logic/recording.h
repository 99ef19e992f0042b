// Recording level objects, missions, levels and clients for the game core's tests. Their
// factories are registered in recording_registrations.cpp, a file nothing refers to.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "foundation/core/exception.h"
#include "foundation/io/object_stream.h"
#include "game/logic/client.h"
#include "game/logic/game.h"
#include "game/logic/level.h"
#include "game/logic/mission.h"
#include "game/logic/obj.h"

namespace orvel::ek::test {

// What the recording classes did, in order ("update a", "remove b", "mission update 0.032" ...).
inline std::vector<std::string>& journal()
{
    static std::vector<std::string> lines;
    return lines;
}

// A level object named by a string (stored after the Obj part); hooks run after recording.
class RecordingObj : public Obj {
    ORVEL_STORED_TYPE("class orvel::ek::test::RecordingObj")

    RecordingObj() = default;
    explicit RecordingObj(std::string name, bool saved = true) : name(std::move(name)) { set_saved(saved); }

    void save(io::OStream& stream) override
    {
        Obj::save(stream);
        stream.write_int8(0);
        stream.write_string(name);
    }
    void load(io::IStream& stream) override
    {
        Obj::load(stream);
        int8_t version = 0;
        stream.read_int8(version);
        stream.read_string(name);
    }
    void on_add() override
    {
        journal().push_back("add " + name);
        if (add_hook) add_hook(*this);
    }
    void on_remove() override
    {
        journal().push_back("remove " + name);
        ++removes;
        if (remove_hook) remove_hook(*this);
    }
    void on_update() override
    {
        journal().push_back("update " + name);
        ++updates;
        if (update_hook) update_hook(*this);
    }

    std::string                       name;
    int                               updates = 0;
    int                               removes = 0;
    std::function<void(RecordingObj&)> add_hook, remove_hook, update_hook;
};

class RecordingMission : public Mission {
    ORVEL_STORED_TYPE("class orvel::ek::test::RecordingMission")

    void on_start() override { journal().push_back("mission start"); }
    void update(float seconds) override { journal().push_back("mission update " + std::to_string(seconds)); }
};

// A level whose start runs a hook on the game (standing for the level's scripts).
class TestLevel : public LevelI {
    ORVEL_STORED_TYPE("class orvel::ek::test::TestLevel")

    TestLevel() = default;
    explicit TestLevel(std::string folder) : folder(std::move(folder)) {}

    void save(io::OStream& stream) override
    {
        stream.write_int8(0);
        stream.write_string(folder);
    }
    void load(io::IStream& stream) override
    {
        int8_t version = 0;
        stream.read_int8(version);
        stream.read_string(folder);
    }
    void start_level(Game* game, const SharedPtr<LevelDynamicDataI>& data) override
    {
        journal().push_back("start level " + folder);
        started_data = data;
        if (start_hook) start_hook(*game);
    }
    void end_level() override
    {
        journal().push_back("end level " + folder);
        if (end_error) throw Exception(end_error);
    }
    SharedPtr<LevelInfo> info() override { return {}; }
    std::string          name() override { return folder; }

    std::string                  folder;
    const char*                  end_error = nullptr;  // raised by end_level when set
    SharedPtr<LevelDynamicDataI> started_data;
    std::function<void(Game&)>   start_hook;
};

class TestLevelData : public LevelDynamicDataI {
    ORVEL_STORED_TYPE("class orvel::ek::test::TestLevelData")

    void save(io::OStream& stream) override { stream.write_int32(value); }
    void load(io::IStream& stream) override { stream.read_int32(value); }

    int32_t value = 0;
};

// A client that records what reaches it, in order.
class RecordingClient : public Client {
public:
    explicit RecordingClient(std::string name) : name(std::move(name)) {}

    void on_game_tick(const SharedPtr<Tick>&) override { journal().push_back(name + " tick"); ++ticks; }
    void on_game_start() override { journal().push_back(name + " start"); }
    void on_game_inited() override { journal().push_back(name + " inited"); }
    void on_event(const GameEvent& event) override
    {
        auto* added = dynamic_cast<GameEventNewObj*>(event.data.get());
        auto* object = added ? dynamic_cast<RecordingObj*>(added->object()) : nullptr;
        journal().push_back(name + " event " + std::to_string(event.id) + " " + (object ? object->name : "?"));
    }

    std::string name;
    int         ticks = 0;
};

}  // namespace orvel::ek::test
