/*
 * Writes a player profile to a stream, reads it back in the same field order, and looks up the
 * properties kept with it. The properties sit in a map keyed by stored class name: set_property()
 * takes the key from the property itself, and the campaign lookups search under CampaignProperty's
 * key. Only the constructor taking a name makes a new id; a default-built profile keeps a zero id
 * until load() or set_id() gives it one.
 */
#include "game/app/profile.h"

#include <sstream>

#include "foundation/io/factory.h"
#include "foundation/io/object_record.h"
#include "foundation/xml/com_utility.h"
#include "game/logic/campaign_property.h"

namespace orvel::ek {

namespace {

// The list reads its profiles through the registry.
Factory<Profile> profile_factory;

}  // namespace

Profile::Profile() = default;

Profile::Profile(std::string name) : name_(std::move(name)), id_(platform::create_guid()) {}

Profile::~Profile() = default;

void Profile::save(io::OStream& stream)
{
    stream.write_int8(1);
    stream.write_string(name_);
    stream.write_int32(int32_t(properties_.size()));
    for (const auto& [key, property] : properties_) {
        stream.write_string(key);
        io::write_shared(stream, property);
    }
    uint8_t bytes[16];
    platform::guid_to_bytes(id_, bytes);
    stream.write(bytes, sizeof bytes);
}

void Profile::load(io::IStream& stream)
{
    int8_t version = 0;
    stream.read_int8(version);
    stream.read_string(name_);
    // A profile that is loaded again must not mix its former properties with those of the stream.
    properties_.clear();
    int32_t count = 0;
    stream.read_int32(count);
    for (int32_t i = 0; i < count && !stream.fail(); ++i) {
        std::string                key;
        SharedPtr<ProfileProperty> property;
        stream.read_string(key);
        // Both checks come before the map is touched, so a half-read key or property is never
        // stored.
        if (stream.fail()) break;
        io::read_shared(stream, property);
        if (stream.fail()) break;
        properties_[key] = property;
    }
    uint8_t bytes[16] = {};
    stream.read(bytes, sizeof bytes);
    // After a short read the id stays as it was; without the test the partly filled bytes would
    // replace it.
    if (!stream.fail()) id_ = platform::guid_from_bytes(bytes);
}

std::string Profile::id_text() const
{
    std::ostringstream text;
    append_iid_text(text, id_);
    return text.str();
}

void Profile::set_property(const SharedPtr<ProfileProperty>& property)
{
    if (property) properties_[property->stored_type()] = property;
}

bool Profile::has_campaign_property() const
{
    // Looks at the key alone; campaign_property() also checks the class of the object found there.
    return properties_.count(CampaignProperty::stored_type_name) != 0;
}

SharedPtr<CampaignProperty> Profile::campaign_property() const
{
    auto found = properties_.find(CampaignProperty::stored_type_name);
    if (found == properties_.end()) return {};
    auto* campaign = dynamic_cast<CampaignProperty*>(found->second.get());
    // Passes on the block() of the stored pointer along with the cast address, instead of building
    // a pointer from the raw address alone.
    return campaign ? SharedPtr<CampaignProperty>(campaign, found->second.block()) : SharedPtr<CampaignProperty>();
}

}  // namespace orvel::ek
