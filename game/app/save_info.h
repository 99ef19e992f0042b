// The description of a save slot, shown by the load and save menus without opening the game.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/io/object.h"

namespace orvel::ek {

// The C time record as stored: nine int32 in the order of struct tm's fields.
struct SaveTime {
    int32_t second = 0, minute = 0, hour = 0, day = 0, month = 0, year = 0, weekday = 0, yearday = 0, dst = 0;
};

class SaveInfo : public io::Object {
    ORVEL_STORED_TYPE("class orvel::ek::SaveInfo")

    SaveInfo();  // empty texts, time now
    SaveInfo(std::string description, std::string caption);  // time now
    SaveInfo(const SaveInfo&) = default;
    SaveInfo& operator=(const SaveInfo&) = default;

    // Version 1: description, time, caption. The reader takes any version; version 0 has no
    // caption. Reading the time marks the description as read from a file.
    void save(io::OStream& stream) override;
    void load(io::IStream& stream) override;

    // The time as the locale's "%c"; empty for a description made in memory.
    std::string time_text() const;

    const std::string& description() const { return description_; }
    const std::string& caption() const { return caption_; }
    const SaveTime&    time() const { return time_; }
    bool               is_empty() const { return is_empty_; }

private:
    std::string description_;
    SaveTime    time_;
    bool        is_empty_ = true;
    std::string caption_;
};

}  // namespace orvel::ek
