// The game's configuration.
#include "foundation/config/ek_config.h"

#include <algorithm>
#include <memory>

#include "foundation/config/config_value.h"

namespace orvel {

namespace {

// Destroyed at exit after every value registered before it was created: the first value's
// constructor creates it, so it finishes constructing before that value does.
std::unique_ptr<EkConfig>& instance()
{
    static std::unique_ptr<EkConfig> config;
    return config;
}

}  // namespace

EkConfig::EkConfig() = default;

EkConfig::~EkConfig() = default;

void EkConfig::register_value(BasicConfigValue* value)
{
    values_.push_back(value);
}

void EkConfig::unregister_value(BasicConfigValue* value)
{
    values_.erase(std::remove(values_.begin(), values_.end(), value), values_.end());
}

void EkConfig::apply_value_defaults()
{
    // A value's apply_default may declare further values; indexes stay valid where iterators
    // would not.
    for (size_t i = 0; i < values_.size(); ++i) values_[i]->apply_default();
}

EkConfig& game_config()
{
    std::unique_ptr<EkConfig>& config = instance();
    if (!config) config = std::make_unique<EkConfig>();
    return *config;
}

EkConfig* existing_game_config()
{
    return instance().get();
}

void release_game_config()
{
    instance().reset();
}

}  // namespace orvel
