/*
 * Holds the texts and local time that describe a saved game, and moves them to and from a stream.
 * Constructors stamp the current time, while load() replaces the fields one after another as each
 * is read whole. The flag is_empty_ tells the two origins apart: it drops once a time has been
 * read, and time_text() gives nothing before that.
 */
#include "game/app/save_info.h"

#include <ctime>

#include "foundation/io/factory.h"
#include "foundation/io/object_stream.h"

namespace orvel::ek {

namespace {

SaveTime now_()
{
    std::time_t now = std::time(nullptr);
    std::tm     t{};
    localtime_r(&now, &t);
    // The values follow the member order of SaveTime and keep struct tm's conventions: months
    // count from 0 and years from 1900.
    return SaveTime{t.tm_sec, t.tm_min, t.tm_hour, t.tm_mday, t.tm_mon, t.tm_year, t.tm_wday, t.tm_yday, t.tm_isdst};
}

// Lets save() and load() treat the record as an array starting at `second`. This relies on
// SaveTime staying nine int32 members in a row, in the stored order.
int32_t* fields_(SaveTime& t)
{
    return &t.second;
}

Factory<SaveInfo> save_info_factory;

}  // namespace

SaveInfo::SaveInfo() : time_(now_()) {}

SaveInfo::SaveInfo(std::string description, std::string caption)
    : description_(std::move(description)), time_(now_()), caption_(std::move(caption))
{
}

void SaveInfo::save(io::OStream& stream)
{
    stream.write_int32(1);
    stream.write_string(description_);
    SaveTime t = time_;
    for (int i = 0; i < 9; ++i) stream.write_int32(fields_(t)[i]);
    stream.write_string(caption_);
}

// A field cut short leaves the value it had (a string read clears its target first).
void SaveInfo::load(io::IStream& stream)
{
    int32_t version = 0;
    stream.read_int32(version);
    if (stream.fail()) return;
    std::string text;
    // Read into a local, because a failed read would otherwise have cleared the description
    // already held.
    stream.read_string(text);
    if (stream.fail()) return;
    description_ = std::move(text);
    // A time cut after, say, four numbers is discarded whole instead of being mixed with the old
    // one.
    SaveTime t;
    for (int i = 0; i < 9; ++i) stream.read_int32(fields_(t)[i]);
    if (stream.fail()) return;
    time_ = t;
    // Set before the caption is read, so a version 0 record or one with a cut caption still shows
    // its time.
    is_empty_ = false;
    if (version <= 0) return;
    stream.read_string(text);
    if (!stream.fail()) caption_ = std::move(text);
}

std::string SaveInfo::time_text() const
{
    if (is_empty_) return {};
    std::tm t{};
    t.tm_sec = time_.second;
    t.tm_min = time_.minute;
    t.tm_hour = time_.hour;
    t.tm_mday = time_.day;
    t.tm_mon = time_.month;
    t.tm_year = time_.year;
    t.tm_wday = time_.weekday;
    t.tm_yday = time_.yearday;
    t.tm_isdst = time_.dst;
    // Values read from a file may lie outside the ranges strftime indexes tables with.
    if (t.tm_wday < 0 || t.tm_wday > 6 || t.tm_mon < 0 || t.tm_mon > 11) return {};
    char buffer[128];
    // strftime() returns the length without the terminator, or 0 when the text does not fit, which
    // gives an empty string.
    size_t n = std::strftime(buffer, sizeof buffer, "%c", &t);
    return std::string(buffer, n);
}

}  // namespace orvel::ek
