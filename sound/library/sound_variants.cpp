#include <cstdio>
#include <cstring>

#include "foundation/io/folder_utils.h"
#include "foundation/math/random.h"
#include "sound/library/library_state.h"
#include "vyn/support/rx_text.h"

namespace orvel::sound {

/*
==================
sound_pick_variant

"name.ext" with "name1.ext", "name2.ext"... up to the first gap: r mod k picks among the k files,
0 being the unnumbered one. A missing unnumbered file is played once (so its failure is handled
and reported as for any sound) and the answer is empty.
==================
*/
std::string sound_pick_variant(const char* name)
{
    if (!detail::library().up || !name || std::strlen(name) >= RX_PATH_MAX) return {};
    char folder[RX_PATH_MAX], base[RX_PATH_MAX], extension[RX_PATH_MAX];
    rx_path_split(name, folder, base, extension);
    // A name without a folder stays relative (no leading separator), and a folder given with its
    // separator gets no second one.
    size_t n = std::strlen(folder);
    bool ends = n && std::strchr(rx_path_separators, folder[n - 1]);
    const char* separator = n && !ends ? "/" : "";
    char path[3 * RX_PATH_MAX + 16];
    std::snprintf(path, sizeof path, "%s%s%s%s", folder, separator, base, extension);
    if (!io::file_exists(path)) {
        sound_play_once(path);
        return {};
    }
    std::string unnumbered = path;
    int k = 1;
    for (;; ++k) {
        std::snprintf(path, sizeof path, "%s%s%s%d%s", folder, separator, base, k, extension);
        if (!io::file_exists(path)) break;
    }
    int choice = math::rand() % k;
    if (choice == 0) return unnumbered;
    std::snprintf(path, sizeof path, "%s%s%s%d%s", folder, separator, base, choice,
                  extension);
    return path;
}

}  // namespace orvel::sound
