// The skin's localized texts as the script exports reach them: the GUI sets a hook for the skin's
// text lookup; without one every key reads as the empty text.
#pragma once

#include <functional>
#include <string>

namespace orvel::ek {

// The text of a key, "" when the skin has none.
using SkinTextHook = std::function<std::string(const char* key)>;

// Installs the hook (an empty one removes it); the previous hook.
SkinTextHook set_skin_text_hook(SkinTextHook hook);

std::string skin_text(const char* key);
// One of the key's variants "key/@t1", "key/@t2" ..., read in order up to the first empty one,
// chosen by rand() (foundation/math) modulo their number; "" for a key that begins with '0' or has
// no variant (then nothing is drawn).
std::string skin_random_text(const char* key);

}  // namespace orvel::ek
