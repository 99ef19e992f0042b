// The game's configuration: the configuration store plus the list of program-wide values.
#pragma once

#include <vector>

#include "foundation/config/config.h"

namespace orvel {

class BasicConfigValue;

// One instance, created on first use by game_config (values register themselves from static
// initialisation on). The registration list holds every live value in registration order; a
// value leaves it when it is destroyed.
class EkConfig : public Config {
public:
    EkConfig();
    ~EkConfig() override;

    void register_value(BasicConfigValue* value);
    void unregister_value(BasicConfigValue* value);
    const std::vector<BasicConfigValue*>& registered_values() const { return values_; }

    // apply_default on every registered value, in registration order.
    void apply_value_defaults();

private:
    std::vector<BasicConfigValue*> values_;
};

// The configuration, created on first use; release_game_config destroys it (it also goes at
// process exit). existing_game_config answers it without creating it.
EkConfig& game_config();
EkConfig* existing_game_config();
void      release_game_config();

}  // namespace orvel
