// Program-wide configuration values.
#include "foundation/config/config_value.h"

namespace orvel {

BasicConfigValue::BasicConfigValue()
{
    game_config().register_value(this);
}

// The configuration may already be gone (released at shutdown, or destroyed at exit first).
BasicConfigValue::~BasicConfigValue()
{
    if (EkConfig* config = existing_game_config()) config->unregister_value(this);
}

}  // namespace orvel
