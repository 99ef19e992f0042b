// Save slots: the folder and files of each slot, the slot list the menus show, and writing a
// slot's files.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "game/app/save_info.h"

namespace orvel::io {
class OStream;
}

namespace orvel::ek {

struct SaveSlot {
    std::string name;
    SaveInfo    info;
};

// "../saves/" + id text + "/", or "../saves/" with nobody logged in (`logged_in` false). A
// logged-in profile without an id text is refused (a logic error): its folder would be every
// profile's.
std::string save_folder(const std::string& id_text, bool logged_in);

// The translated text of "menu/saves/slot/" + slot name.
std::string default_slot_description(const std::string& slot);

class SaveSlots {
public:
    using GameWriter = std::function<void(io::OStream& stream)>;
    using ScreenshotWriter = std::function<void(const std::string& path)>;  // writes the file at path

    explicit SaveSlots(std::string folder) : folder_(std::move(folder)) {}

    const std::string&           folder() const { return folder_; }
    std::string                  slot_path(const std::string& slot, const char* extension) const;
    bool                         slot_exists(const std::string& slot) const;

    // The load menu's list: "quick", "auto", "save0" ... "save9" that have a game file.
    void refresh_load_slots();
    // The save menu's list: "save0" ... "save9", those without a game file described by "-".
    void refresh_save_slots();
    const std::vector<SaveSlot>& slots() const { return slots_; }
    void                         clear() { slots_.clear(); }

    // Both raise std::out_of_range ("vector") past the end of the list.
    std::string slot_screenshot_path(size_t index) const;
    std::string slot_default_description(size_t index) const;

    // Replaces the slot's game file, then its screenshot, then its description (the text, or the
    // slot's default description when empty, with the caption and the time now). Each file is
    // written beside its target and renamed over it, so a failure leaves the old file whole.
    void write_slot(const std::string& slot, const std::string& text, const std::string& caption,
                    const GameWriter& write_game, const ScreenshotWriter& write_screenshot) const;

private:
    bool add_existing_slot_(const std::string& slot);

    std::string           folder_;
    std::vector<SaveSlot> slots_;
};

}  // namespace orvel::ek
