/*
 * Records which textures, models and fonts were loaded while a named group was current, and keeps
 * those lists in a file. begin_group() and end_group() work on a stack, and the record methods add
 * to the group on top of it through current_(). The constructor reads the earlier lists, so new
 * records join them. Nothing is written until save() is called; there is no saving at destruction.
 */
#include "game/app/resource_registry.h"

#include "foundation/core/log_channel.h"
#include "foundation/io/object_stream_file.h"
#include "foundation/io/safe_write.h"

namespace orvel::ek {

namespace {

// The count goes first because read_set_() relies on it to know where this set ends and the next
// begins.
void write_set_(io::OStream& stream, const std::set<std::string>& texts)
{
    stream.write_int32(int32_t(texts.size()));
    for (const std::string& text : texts) stream.write_string(text);
}

// Stops at the first failed read, keeping the strings read.
void read_set_(io::IStream& stream, std::set<std::string>& texts)
{
    int32_t count = 0;
    stream.read_int32(count);
    for (int32_t i = 0; i < count && !stream.fail(); ++i) {
        std::string text;
        stream.read_string(text);
        // Tested after the read, so that a string cut short does not enter the set.
        if (!stream.fail()) texts.insert(std::move(text));
    }
}

}  // namespace

ResourceRegistry::ResourceRegistry(std::string path) : path_(std::move(path))
{
    load();
}

void ResourceRegistry::begin_group(const std::string& name)
{
    // Groups may nest: after beginning "a" and then "b", records go to "b", and ending "b" makes
    // "a" current again. Each begin needs its own end, or later records land in the wrong group.
    stack_.push_back(name);
}

void ResourceRegistry::end_group()
{
    if (!stack_.empty()) stack_.pop_back();
}

std::string ResourceRegistry::current_group() const
{
    return stack_.empty() ? std::string() : stack_.back();
}

ResourceGroup* ResourceRegistry::current_()
{
    // The map entry is created here, on the first record, so a group that was begun but recorded
    // nothing does not appear in groups().
    return stack_.empty() ? nullptr : &groups_[stack_.back()];
}

void ResourceRegistry::record_texture(const std::string& path, int32_t value)
{
    // emplace() does nothing for a known path: recorded with 3 and later with 7, it keeps 3. This
    // also holds for values read from the file.
    if (ResourceGroup* group = current_()) group->textures.emplace(path, value);
}

void ResourceRegistry::record_model(const std::string& name)
{
    if (ResourceGroup* group = current_()) group->models.insert(name);
}

void ResourceRegistry::record_second_model(const std::string& name)
{
    if (ResourceGroup* group = current_()) group->second_models.insert(name);
}

void ResourceRegistry::record_font(const std::string& name)
{
    if (ResourceGroup* group = current_()) group->fonts.insert(name);
}

void ResourceRegistry::load()
{
    // Only the recorded lists are cleared; the stack of begun groups stays, so recording goes on
    // in the same group after a reload.
    groups_.clear();
    io::IFStream in;
    in.open(path_.c_str(), io::mode_binary, 0);
    if (!in.is_open() || in.fail()) return;
    int32_t count = 0;
    in.read_int32(count);
    for (int32_t i = 0; i < count && !in.fail(); ++i) {
        std::string name;
        int8_t      version = 0;
        in.read_string(name);
        in.read_int8(version);
        if (in.fail()) break;
        // Filled aside and moved into the map only once complete, so a group cut short is dropped
        // while those before it remain.
        ResourceGroup group;
        if (version == 1) {
            int32_t textures = 0;
            in.read_int32(textures);
            for (int32_t t = 0; t < textures && !in.fail(); ++t) {
                int8_t      marker = 0;
                std::string texture;
                int32_t     value = 0;
                in.read_int8(marker);
                in.read_string(texture);
                in.read_int32(value);
                if (!in.fail()) group.textures.emplace(std::move(texture), value);
            }
        } else if (version == 0) {
            // Version 0 has a plain set of strings where version 1 has its textures. They are not
            // kept, but must be read to bring the stream to the models.
            std::set<std::string> discarded;
            read_set_(in, discarded);
        }
        if (version == 0 || version == 1) {
            read_set_(in, group.models);
            read_set_(in, group.second_models);
            read_set_(in, group.fonts);
        }
        if (!in.fail()) groups_[name] = std::move(group);
    }
}

void ResourceRegistry::save() const
{
    try {
        // The order of fields here must match load(). Each group is written as version 1, so one
        // read as version 0 goes out in the new layout, with a texture count of 0 if none was
        // recorded since.
        io::replace_object_file(path_, [this](io::OStream& out) {
            out.write_int32(int32_t(groups_.size()));
            for (const auto& [name, group] : groups_) {
                out.write_string(name);
                out.write_int8(1);
                out.write_int32(int32_t(group.textures.size()));
                for (const auto& [texture, value] : group.textures) {
                    // load() reads this byte before each texture path and ignores its value.
                    out.write_int8(0);
                    out.write_string(texture);
                    out.write_int32(value);
                }
                write_set_(out, group.models);
                write_set_(out, group.second_models);
                write_set_(out, group.fonts);
            }
        });
    } catch (const std::exception& e) {
        io::error_log().entry() << "Cannot write the resources list '" << path_ << "': " << e.what() << std::endl;
    }
}

}  // namespace orvel::ek
