// Loading-progress infos: for each loading label, when each step of its last loading was reached,
// so that the next loading of it shows an even progress bar.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace orvel::ek {

struct ProgressInfo {
    std::map<int32_t, int64_t> samples;  // step -> milliseconds since the loading began
    int64_t                    maximum = 0;

    void record(int32_t step, int64_t milliseconds);
    // The sample of the largest step not above `step` (the first sample when all are above)
    // over the maximum; 1.0 without samples or with a maximum of 0.
    float fraction(int32_t step) const;
};

class ProgressTable {
public:
    explicit ProgressTable(std::string path) : path_(std::move(path)) {}

    ProgressInfo& find(const std::string& label);  // created empty when missing
    void          store(const std::string& label, const ProgressInfo& info);

    // Reading keeps the infos read before a damaged or short part; a missing file leaves the
    // table empty.
    void load();
    // Replaces the file through a temporary; a failure is logged and leaves the old file.
    void save() const;

    const std::map<std::string, ProgressInfo>& infos() const { return infos_; }

private:
    std::string                         path_;
    std::map<std::string, ProgressInfo> infos_;
};

}  // namespace orvel::ek
