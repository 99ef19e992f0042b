/*
 * Keeps one program-wide lookup hook in a function-local static, made on first use, and sends both
 * text functions through it. The random one probes numbered keys until an empty text ends the
 * list.
 */
#include "game/exports/skin_text.h"

#include <vector>

#include "foundation/math/random.h"

namespace orvel::ek {

namespace {

SkinTextHook& hook_()
{
    static SkinTextHook hook;
    return hook;
}

}  // namespace

SkinTextHook set_skin_text_hook(SkinTextHook hook)
{
    SkinTextHook previous = std::move(hook_());
    hook_() = std::move(hook);
    return previous;
}

std::string skin_text(const char* key)
{
    const SkinTextHook& hook = hook_();
    return hook && key ? hook(key) : std::string();
}

std::string skin_random_text(const char* key)
{
    if (!key || key[0] == '0') return {};
    std::vector<std::string> variants;
    for (int number = 1;; ++number) {
        std::string text = skin_text((std::string(key) + "/@t" + std::to_string(number)).c_str());
        if (text.empty()) break;
        variants.push_back(std::move(text));
    }
    if (variants.empty()) return {};
    // With three variants a draw of 7 gives index 1, the text of "/@t2".
    return variants[size_t(math::rand()) % variants.size()];
}

}  // namespace orvel::ek
