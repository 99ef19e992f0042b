// A player profile: a name, a unique id naming its save folder, and the properties other parts
// of the game keep with it, one per class.
#pragma once

#include <map>
#include <string>

#include "foundation/core/shared_ptr.h"
#include "game/logic/profile_property.h"
#include "platform/guid.h"

namespace orvel::ek {

class CampaignProperty;

class Profile : public io::Object {
    ORVEL_STORED_TYPE("class orvel::ek::Profile")

    using Properties = std::map<std::string, SharedPtr<ProfileProperty>>;  // by stored class name

    Profile();                                 // to be read from a stream
    explicit Profile(std::string name);        // with a new random id
    ~Profile() override;

    // Version 1: name, properties (count, then each key and its shared handle), 16 id bytes.
    // The reader accepts any version and keeps the properties read before a failure.
    void save(io::OStream& stream) override;
    void load(io::IStream& stream) override;

    const std::string&    name() const { return name_; }
    const platform::Guid& id() const { return id_; }
    void                  set_id(const platform::Guid& id) { id_ = id; }
    // The registry form with braces, upper case, 38 characters.
    std::string           id_text() const;

    Properties&       properties() { return properties_; }
    const Properties& properties() const { return properties_; }
    // Keeps the property under its class's stored name, replacing one of the same class.
    void set_property(const SharedPtr<ProfileProperty>& property);

    bool                        has_campaign_property() const;
    SharedPtr<CampaignProperty> campaign_property() const;  // empty when there is none

private:
    Properties     properties_;
    std::string    name_;
    platform::Guid id_{};
};

}  // namespace orvel::ek
