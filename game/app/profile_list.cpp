/*
 * Keeps the player profiles in memory between one read of the profiles file and its rewriting. The
 * constructor loads the file and the destructor saves it, so additions and removals reach the disk
 * at destruction or at an explicit save(). Lookups by name go through index_of(), whose result for
 * a missing name is the list's size, and at() turns that into an empty pointer. Errors in reading
 * and writing are logged instead of being passed to the caller.
 */
#include "game/app/profile_list.h"

#include <strings.h>

#include <fstream>

#include "foundation/core/log_channel.h"
#include "foundation/io/arc_stream.h"
#include "foundation/io/exists.h"
#include "foundation/io/object_record.h"
#include "foundation/io/safe_write.h"
#include "platform/files.h"

namespace orvel::ek {

namespace {

// Copies the damaged file aside byte for byte; false when it cannot.
bool keep_bad_copy_(const std::string& path)
{
    std::string   native = platform::native_path(path.c_str());
    std::ifstream in(native, std::ios::binary);
    if (!in) return false;
    std::ofstream out(native + ".bad", std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    // Closing flushes the last buffered bytes, so the state tested next also covers errors that
    // show up only then.
    out.close();
    return bool(out);
}

}  // namespace

ProfileList::ProfileList(std::string path) : path_(std::move(path))
{
    load();
}

ProfileList::~ProfileList()
{
    save();
}

void ProfileList::load()
{
    profiles_.clear();
    if (!io::exists(path_)) return;   // a file, or an entry of an archive standing for its folder
    bool damaged = false;
    try {
        io::IArcStream in(path_.c_str());
        int8_t  format = 0;
        int32_t count = 0;
        in.read_int8(format);
        in.read_int32(count);
        // A count of -2 is a marker with the real count after it: -2 followed by 3 means three
        // profiles. Other negative counts, such as -1, are refused below, as is a negative count
        // after the marker.
        if (count == -2) in.read_int32(count);
        if (count < 0) throw io::Failure("Bad profile count");
        // Each profile takes far more than one byte: reserve no more than the bytes left.
        int64_t left = in.remaining_();
        // A damaged count of 1000000 with 500 bytes left reserves 500 places, and an unknown
        // (negative) remainder reserves none. The loop still runs to the full count, and the
        // vector grows as needed.
        profiles_.reserve(size_t(std::min<int64_t>(count, left < 0 ? 0 : left)));
        for (int32_t i = 0; i < count; ++i) {
            SharedPtr<Profile> profile;
            io::read_shared(in, profile);
            // Entries must not be null, because index_of() dereferences each one without a test.
            if (!profile) throw io::Failure("Empty profile record");
            profiles_.push_back(profile);
        }
    } catch (const std::exception& e) {
        damaged = true;
        // The entry is left without a line end; one of the two branches below completes it.
        io::error_log().entry() << "Profiles file '" << path_ << "' is damaged after " << profiles_.size()
                                << " profiles (" << e.what() << ")";
    }
    if (damaged) {
        // The copy has to be made here, while the damaged file is still in place: the next save()
        // replaces it with the shorter list.
        if (keep_bad_copy_(path_)) {
            io::error_log().entry() << "; kept as '" << path_ << ".bad'" << std::endl;
        } else {
            io::error_log().entry() << "; it could not be kept as '" << path_ << ".bad'" << std::endl;
        }
    }
}

void ProfileList::save() const
{
    // The destructor calls this, and an exception leaving a destructor would end the program, so
    // failures stop here.
    try {
        io::replace_object_file(path_, [this](io::OStream& out) {
            out.write_int8(0);
            out.write_int32(int32_t(profiles_.size()));
            for (const SharedPtr<Profile>& profile : profiles_) io::write_shared(out, profile);
        });
    } catch (const std::exception& e) {
        io::error_log().entry() << "Cannot write the profiles file '" << path_ << "': " << e.what() << std::endl;
    }
}

// With three profiles a miss returns 3: contains() then finds 3 < 3 false, and find() gets an
// empty pointer from at(3).
size_t ProfileList::index_of(const std::string& name) const
{
    for (size_t i = 0; i < profiles_.size(); ++i) {
        if (::strcasecmp(profiles_[i]->name().c_str(), name.c_str()) == 0) return i;
    }
    return profiles_.size();
}

bool ProfileList::contains(const std::string& name) const
{
    return index_of(name) < profiles_.size();
}

SharedPtr<Profile> ProfileList::at(size_t index) const
{
    return index < profiles_.size() ? profiles_[index] : SharedPtr<Profile>();
}

SharedPtr<Profile> ProfileList::find(const std::string& name) const
{
    return at(index_of(name));
}

void ProfileList::add(const SharedPtr<Profile>& profile)
{
    // With "Bob" in the list, "BOB" is refused too, since the comparison ignores case. load()
    // appends without this test.
    if (profile && !contains(profile->name())) profiles_.push_back(profile);
}

void ProfileList::remove(size_t index)
{
    // Later profiles move down one place, so indexes held from before the removal must be looked
    // up again.
    if (index < profiles_.size()) profiles_.erase(profiles_.begin() + std::ptrdiff_t(index));
}

}  // namespace orvel::ek
