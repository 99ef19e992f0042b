// Program-wide configuration values: a key with a default, registered with the game's
// configuration when constructed.
#pragma once

#include <string>

#include "foundation/config/ek_config.h"

namespace orvel {

// Base of every registered value. Modules declare values as program-wide objects; the start-up
// applies them all in registration order once the configuration file is loaded.
class BasicConfigValue {
public:
    virtual ~BasicConfigValue();
    virtual void apply_default() = 0;

    BasicConfigValue(const BasicConfigValue&) = delete;
    BasicConfigValue& operator=(const BasicConfigValue&) = delete;

protected:
    BasicConfigValue();  // registers the value (creating the configuration when needed)
};

// A value read once: it answers its default until apply_default, which writes the default to
// the document when the key is missing and then reads the key into the cached value. The value
// never writes the document otherwise. T: bool, int, float or std::string.
template <class T>
class ConfigValueReadOnly : public BasicConfigValue {
public:
    ConfigValueReadOnly(const char* key, T default_value)
        : default_(default_value), value_(default_), key_(key) {}

    void apply_default() override
    {
        EkConfig& config = game_config();
        if (!config.has_key(key_.c_str())) config.set(key_.c_str(), default_);
        value_ = config.get(key_.c_str(), default_);
    }

    const T&           get() const { return value_; }
    operator const T&() const { return value_; }
    const T&           default_value() const { return default_; }
    const std::string& key() const { return key_; }

private:
    T           default_;
    T           value_;
    std::string key_;
};

// A value read from the document at every use (through its value cache), so that changes made
// while the program runs are seen at once. apply_default writes the default when the key is
// missing. T: bool, int or float; a missing key reads as 0 / false.
template <class T>
class ConfigValue : public BasicConfigValue {
public:
    ConfigValue(const char* key, T default_value) : default_(default_value), key_(key) {}

    void apply_default() override
    {
        EkConfig& config = game_config();
        if (!config.has_key(key_.c_str())) config.set(key_.c_str(), default_);
    }

    T    get() const { return game_config().get(key_.c_str(), T{}); }
    operator T() const { return get(); }
    void set(const T& value) const { game_config().set(key_.c_str(), value); }

    const T&           default_value() const { return default_; }
    const std::string& key() const { return key_; }

private:
    T           default_;
    std::string key_;
};

}  // namespace orvel
