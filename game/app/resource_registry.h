// Which resources each resource group loaded, kept across runs in the resources-list file.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace orvel::ek {

struct ResourceGroup {
    std::map<std::string, int32_t> textures;  // path -> the value of its first load
    std::set<std::string>          models;
    std::set<std::string>          second_models;
    std::set<std::string>          fonts;
};

class ResourceRegistry {
public:
    // Reads the list file when it exists.
    explicit ResourceRegistry(std::string path);

    void begin_group(const std::string& name);
    void end_group();  // nothing when no group is current
    // The last begun group that has not ended; empty when none.
    std::string current_group() const;

    // Each records in the current group; with no group current nothing is recorded.
    void record_texture(const std::string& path, int32_t value);  // the first value stays
    void record_model(const std::string& name);
    void record_second_model(const std::string& name);
    void record_font(const std::string& name);

    const std::map<std::string, ResourceGroup>& groups() const { return groups_; }
    const std::string&                          path() const { return path_; }

    // Reading keeps the groups read before a damaged or short part; a group of a version other
    // than 1 keeps what its version stores and starts empty otherwise.
    void load();
    // Replaces the file through a temporary; a failure is logged and leaves the old file.
    void save() const;

private:
    ResourceGroup* current_();

    std::string                          path_;
    std::map<std::string, ResourceGroup> groups_;
    std::vector<std::string>             stack_;
};

}  // namespace orvel::ek
