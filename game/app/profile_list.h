// Every player profile of the installation, kept in one profiles file.
#pragma once

#include <string>
#include <vector>

#include "foundation/core/shared_ptr.h"
#include "game/app/profile.h"

namespace orvel::ek {

class ProfileList {
public:
    // Remembers the path and reads the file.
    explicit ProfileList(std::string path);
    // Writes the list back.
    ~ProfileList();
    ProfileList(const ProfileList&) = delete;
    ProfileList& operator=(const ProfileList&) = delete;

    // A missing file leaves the list empty. A damaged one keeps the profiles read before the
    // damage; the file is copied to path + ".bad" (logged) so that the next save does not lose
    // what the list could not read.
    void load();
    // Replaces the file through a temporary; a failure is logged and leaves the old file.
    void save() const;

    // The first profile whose name equals `name` without regard to case; the count when none.
    size_t               index_of(const std::string& name) const;
    bool                 contains(const std::string& name) const;
    SharedPtr<Profile>   at(size_t index) const;  // empty past the end
    SharedPtr<Profile>   find(const std::string& name) const;
    void                 add(const SharedPtr<Profile>& profile);  // nothing when the name is taken
    void                 remove(size_t index);
    bool                 is_empty() const { return profiles_.empty(); }
    size_t               size() const { return profiles_.size(); }
    const std::string&   path() const { return path_; }

private:
    std::vector<SharedPtr<Profile>> profiles_;
    std::string                     path_;
};

}  // namespace orvel::ek
