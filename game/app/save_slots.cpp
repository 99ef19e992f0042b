/*
 * Finds, lists and writes the files of the save slots in one folder. A slot is a set of files
 * sharing its name: ".sav" for the game, ".dat" for the description and ".bmp" for the screenshot.
 * Whether a slot counts as existing depends on the ".sav" file alone. The two refresh methods
 * rebuild the same list, and the methods taking an index refer to whichever was built last;
 * write_slot() does not update that list, so a refresh is needed to show its result.
 */
#include "game/app/save_slots.h"

#include "foundation/core/exception.h"
#include "foundation/io/arc_stream.h"
#include "foundation/io/folder_utils.h"
#include "foundation/io/safe_write.h"
#include "game/app/app_hooks.h"
#include "platform/files.h"

#include <stdexcept>

namespace orvel::ek {

namespace {

const char* const numbered_slots[] = {"save0", "save1", "save2", "save3", "save4",
                                      "save5", "save6", "save7", "save8", "save9"};

}  // namespace

std::string save_folder(const std::string& id_text, bool logged_in)
{
    if (!logged_in) return "../saves/";
    // An empty id would give "../saves//", which names the common folder.
    if (id_text.empty()) {
        throw_logic_error(SourceLocation{__FILE__, __LINE__, "save_folder"}, "The profile has no id text");
    }
    return "../saves/" + id_text + "/";
}

std::string default_slot_description(const std::string& slot)
{
    return translate("menu/saves/slot/" + slot);
}

std::string SaveSlots::slot_path(const std::string& slot, const char* extension) const
{
    return folder_ + slot + extension;
}

bool SaveSlots::slot_exists(const std::string& slot) const
{
    return io::file_exists(slot_path(slot, ".sav").c_str());
}

bool SaveSlots::add_existing_slot_(const std::string& slot)
{
    if (!slot_exists(slot)) return false;
    // The slot's name serves as the description until load() has read a whole one from the ".dat"
    // file.
    slots_.push_back(SaveSlot{slot, SaveInfo(slot, {})});
    // A missing or damaged description keeps what was read of it.
    try {
        io::IArcStream in(slot_path(slot, ".dat").c_str(), 0, 0);
        // Loads into the entry already in the list, so the fields read before a failure stay in
        // it.
        if (in.is_open() && !in.fail()) slots_.back().info.load(in);
    } catch (const std::exception&) {
    }
    return true;
}

void SaveSlots::refresh_load_slots()
{
    slots_.clear();
    // Room for "quick", "auto" and the ten numbered slots.
    slots_.reserve(12);
    add_existing_slot_("quick");
    add_existing_slot_("auto");
    for (const char* slot : numbered_slots) add_existing_slot_(slot);
}

void SaveSlots::refresh_save_slots()
{
    slots_.clear();
    slots_.reserve(10);
    for (const char* slot : numbered_slots) {
        // Free slots are listed too, so the index equals the slot number: index 3 is "save3". In
        // the load list, which skips them, index 3 may be another slot.
        if (!add_existing_slot_(slot)) slots_.push_back(SaveSlot{slot, SaveInfo("-", {})});
    }
}

std::string SaveSlots::slot_screenshot_path(size_t index) const
{
    // operator[] does not check its index, so the range is tested first.
    if (index >= slots_.size()) throw std::out_of_range("vector");
    return folder_ + slots_[index].name + ".bmp";
}

std::string SaveSlots::slot_default_description(size_t index) const
{
    if (index >= slots_.size()) throw std::out_of_range("vector");
    return default_slot_description(slots_[index].name);
}

void SaveSlots::write_slot(const std::string& slot, const std::string& text, const std::string& caption,
                           const GameWriter& write_game, const ScreenshotWriter& write_screenshot) const
{
    // The game file goes first: if writing it raises an exception, the screenshot and description
    // still belong to the old save. Exceptions are not caught here and reach the caller.
    io::replace_object_file(slot_path(slot, ".sav"), write_game);
    // Without a screenshot writer, a ".bmp" from an earlier save of this slot stays as it is.
    if (write_screenshot) io::replace_file(slot_path(slot, ".bmp"), write_screenshot);
    // The constructor takes the time at this point, after the game and screenshot have been
    // written.
    SaveInfo info(text.empty() ? default_slot_description(slot) : text, caption);
    io::replace_object_file(slot_path(slot, ".dat"), [&](io::OStream& stream) { info.save(stream); });
}

}  // namespace orvel::ek
