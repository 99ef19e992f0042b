/*
 * Remembers, for each loading label, how many milliseconds each step took to reach, and turns a
 * step into its share of the longest time recorded. A loading fills a ProgressInfo through
 * record(), and fraction() reads it back as a bar position. The table maps labels to these infos
 * and moves them to and from its file when load() and save() are called.
 */
#include "game/app/progress_table.h"

#include "foundation/core/log_channel.h"
#include "foundation/io/object_stream_file.h"
#include "foundation/io/safe_write.h"

namespace orvel::ek {

void ProgressInfo::record(int32_t step, int64_t milliseconds)
{
    // Recording a step again replaces its time, whereas the maximum only ever rises here.
    samples[step] = milliseconds;
    if (milliseconds > maximum) maximum = milliseconds;
}

// With samples 1 -> 200 and 5 -> 800 and a maximum of 800, step 3 falls back to step 1 and gives
// 200 / 800 = 0.25. Step 0 lies before the first sample and uses it as well, 0.25; step 9 uses
// step 5 and gives 1.0.
float ProgressInfo::fraction(int32_t step) const
{
    // Keeps std::prev() off an empty map and the division below off zero.
    if (samples.empty() || maximum == 0) return 1.0f;
    auto above = samples.upper_bound(step);
    auto sample = above == samples.begin() ? above : std::prev(above);
    return float(uint64_t(sample->second)) / float(uint64_t(maximum));
}

ProgressInfo& ProgressTable::find(const std::string& label)
{
    // The reference stays valid while other labels are added, since std::map does not move its
    // nodes, but load() clears the table and ends it.
    return infos_[label];
}

void ProgressTable::store(const std::string& label, const ProgressInfo& info)
{
    infos_[label] = info;
}

void ProgressTable::load()
{
    infos_.clear();
    io::IFStream in;
    in.open(path_.c_str(), io::mode_binary, 0);
    if (!in.is_open() || in.fail()) return;
    int8_t  format = 0;
    int32_t count = 0;
    in.read_int8(format);
    in.read_int32(count);
    for (int32_t i = 0; i < count && !in.fail(); ++i) {
        std::string  label;
        int8_t       marker = 0;
        int32_t      samples = 0;
        ProgressInfo info;
        in.read_string(label);
        in.read_int8(marker);
        in.read_int32(samples);
        for (int32_t s = 0; s < samples && !in.fail(); ++s) {
            int32_t step = 0;
            int64_t milliseconds = 0;
            in.read_int32(step);
            in.read_int64(milliseconds);
            if (!in.fail()) info.samples[step] = milliseconds;
        }
        in.read_int64(info.maximum);
        // The maximum comes last in an entry, so an entry cut anywhere is dropped whole, even if
        // some of its samples were read.
        if (!in.fail()) infos_[label] = std::move(info);
    }
}

void ProgressTable::save() const
{
    try {
        io::replace_object_file(path_, [this](io::OStream& out) {
            out.write_int8(0);
            out.write_int32(int32_t(infos_.size()));
            for (const auto& [label, info] : infos_) {
                out.write_string(label);
                // This is the byte load() reads as the marker and does not examine; it must still
                // be written to keep the fields after it in place.
                out.write_int8(0);
                out.write_int32(int32_t(info.samples.size()));
                for (const auto& [step, milliseconds] : info.samples) {
                    out.write_int32(step);
                    out.write_int64(milliseconds);
                }
                out.write_int64(info.maximum);
            }
        });
    } catch (const std::exception& e) {
        io::error_log().entry() << "Cannot write the loading-progress infos '" << path_ << "': " << e.what()
                                << std::endl;
    }
}

}  // namespace orvel::ek
