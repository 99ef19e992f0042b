/*
 * Holds the campaign's characters and, index for index, their copies in the level. A copy is made
 * by writing the character's campaign form to a temporary file and reading it into a new character
 * from the factory. Whatever changes the length of subjects_ must resize in_game_ as well, since
 * create_in_game_subject relies on equal lengths.
 */
#include "game/logic/campaign_level_data.h"

#include <string>

#include "foundation/core/log_channel.h"
#include "foundation/io/object_record.h"
#include "foundation/io/object_stream_file.h"
#include "game/logic/obj.h"
#include "game/logic/stream_counts.h"

namespace orvel::ek {
namespace {

// One fixed name serves every copy, so two copies must not overlap.
const char temp_file_[] = "temp.sb";

void write_handles_(io::OStream& stream, const std::vector<SubjectRef>& handles)
{
    stream.write_int32(int32_t(handles.size()));
    for (const SubjectRef& handle : handles) {
        if (stream.fail()) return;
        io::write_shared(stream, handle);
    }
}

// Only characters are taken: another object read where one belongs fails the stream.
void read_handles_(io::IStream& stream, std::vector<SubjectRef>& handles)
{
    handles.clear();
    int32_t count = 0;
    bool    fits = read_count(stream, count, 8);
    message_log().entry() << count << std::endl;
    if (!fits) return;
    for (int32_t i = 0; i < count; ++i) {
        SubjectRef handle;
        io::read_shared(stream, handle);
        if (stream.fail()) return;
        // An empty handle passes and is kept, because it marks a level entry without a copy.
        if (handle && !subject_of(handle)) {
            TextualErrorInfo detail("Shared object of unexpected class.");
            stream.add_failure_(io::state_fail, &detail);
            return;
        }
        handles.push_back(std::move(handle));
    }
}

}  // namespace

// Gives null both for an empty handle and for an object of another class.
SubjectI* subject_of(const SubjectRef& handle) { return dynamic_cast<SubjectI*>(handle.get()); }

SubjectRef new_subject()
{
    static const char name[] = "class orvel::ek::Subject";
    AbstractFactory* factory = find_factory(name);
    if (!factory) throw_factory_exception(name);
    auto* object = static_cast<io::Object*>(factory->create());
    Obj*  obj = dynamic_cast<Obj*>(object);
    if (!obj || !dynamic_cast<SubjectI*>(obj)) {
        // The factory that made the object also takes it back before the error is raised.
        factory->destroy(object);
        throw_factory_exception(name);
    }
    return SubjectRef(obj);
}

SubjectRef copy_through_temp_file(SubjectI& subject)
{
    {
        io::OFStream out;
        out.open_creating_folders(temp_file_);
        subject.save_campaign(out);
        // Closed before the file is opened for reading, so that the whole character is in it.
        out.close();
    }
    SubjectRef copy = new_subject();
    io::IFStream in(temp_file_);
    subject_of(copy)->load_campaign(in);
    in.close();
    return copy;
}

int32_t hero_average_level(const std::vector<const std::vector<SubjectRef>*>& groups)
{
    int64_t sum = 0, count = 0;
    for (const auto* group : groups) {
        for (const SubjectRef& handle : *group) {
            SubjectI* subject = subject_of(handle);
            if (!subject || !subject->is_hero()) continue;
            sum += subject->level();
            ++count;
        }
    }
    // Division drops the fraction: heroes of levels 3, 4 and 4 give 11 / 3 = 3.
    return count ? int32_t(sum / count) : 0;
}

void CampaignLevelData::save(io::OStream& stream)
{
    stream.write_int8(0);
    stream.write_int32(base_level_);
    write_handles_(stream, subjects_);
    write_handles_(stream, in_game_);
}

void CampaignLevelData::load(io::IStream& stream)
{
    // The destructor runs on every way out, exceptions included, and restores equal lengths: three
    // characters and one copy read leave two empty entries.
    struct Pad {
        CampaignLevelData& data;
        ~Pad() { data.in_game_.resize(data.subjects_.size()); }
    } pad{*this};
    int8_t  version = 0;
    int32_t base = 0;
    stream.read_int8(version);
    stream.read_int32(base);
    if (stream.fail()) return;
    base_level_ = base;
    read_handles_(stream, subjects_);
    if (stream.fail()) return;
    read_handles_(stream, in_game_);
}

void CampaignLevelData::reset_in_game()
{
    // Clearing first matters, since resize alone would keep the old copies.
    in_game_.clear();
    in_game_.resize(subjects_.size());
}

void CampaignLevelData::add_subject(const SubjectRef& subject)
{
    subjects_.push_back(subject);
    // Only adds an empty entry at the end; existing copies stay.
    in_game_.resize(subjects_.size());
    base_level_ = hero_average_level({&subjects_});
}

SubjectRef CampaignLevelData::in_game_copy(size_t index) const
{
    if (index >= in_game_.size()) return {};
    SubjectI* subject = subject_of(in_game_[index]);
    // A removed character may still be held in the list, but counts as absent.
    if (!subject || subject->is_removed()) return {};
    return copy_through_temp_file(*subject);
}

SubjectRef CampaignLevelData::create_in_game_subject(size_t index)
{
    SubjectI* subject = index < subjects_.size() ? subject_of(subjects_[index]) : nullptr;
    if (!subject) return {};
    message_log().entry() << index << ' ' << subjects_.size() << std::endl;
    SubjectRef copy = copy_through_temp_file(*subject);
    // The index was checked against subjects_, which is enough because both lists are equally
    // long. The entry changes only after the copy succeeded, so a failure that raises keeps the
    // old one.
    in_game_[index] = copy;
    return copy;
}

}  // namespace orvel::ek
