// The level bound to a script folder whose "level.vyn" creates, starts and deletes it.
#pragma once

#include <string>

#include "game/logic/level.h"
#include "game/logic/level_info.h"

namespace orvel::ek {

// | byte version 0 | folder | byte name set | name | byte info set | info (shared handle) |
class LevelVyn : public LevelI {
    ORVEL_STORED_TYPE("class orvel::ek::LevelVyn")

    LevelVyn() = default;
    explicit LevelVyn(std::string folder) : folder_(std::move(folder)) {}
    LevelVyn(const LevelVyn&) = default;   // the info handle is shared

    void save(io::OStream& stream) override;
    void load(io::IStream& stream) override;   // a failed read keeps the fields read before

    // Compiles vyn_path(folder) + "/level.vyn" through the level-script loader.
    void compile() override;
    // Pauses the application; the data becomes the script's "dynamic_data"; compiles; runs
    // "create_level"(game) and "level_init"(). The application is resumed on every exit.
    void start_level(Game* game, const SharedPtr<LevelDynamicDataI>& data) override;
    void end_level() override;   // runs "level_delete"()

    // Both first default what is not set: the description's name and text and the name become
    // the folder.
    SharedPtr<LevelInfo> info() override;
    std::string          name() override;
    void                 set_info(const SharedPtr<LevelInfo>& info);
    void                 set_name(const std::string& name);

    const std::string&          folder() const { return folder_; }
    // The description as it stands, without defaults.
    const SharedPtr<LevelInfo>& info_handle() const { return info_; }

private:
    void complete_defaults_();

    std::string          folder_;
    bool                 name_set_ = false;
    std::string          name_;
    bool                 info_set_ = false;
    SharedPtr<LevelInfo> info_;
};

}  // namespace orvel::ek
