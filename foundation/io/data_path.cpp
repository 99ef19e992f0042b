/*
 * Keeps three process-wide folder strings whose setters make sure of a trailing separator, so that
 * building a path is plain concatenation.
 */
#include "foundation/io/data_path.h"

namespace orvel::io {

namespace {

std::string g_data, g_vyn, g_font;

void set_folder_(std::string& slot, const std::string& folder)
{
    slot = folder;
    // "data" becomes "data/", while "data/" stays as it is. An empty folder gets no slash, which
    // would turn relative names into paths from the root.
    if (!slot.empty() && slot.back() != '/' && slot.back() != '\\') slot += '/';
}

}  // namespace

void               set_data_path(const std::string& folder) { set_folder_(g_data, folder); }
const std::string& data_folder() { return g_data; }
std::string        data_path(const std::string& name) { return g_data + name; }

void               set_vyn_path(const std::string& folder) { set_folder_(g_vyn, folder); }
const std::string& vyn_folder() { return g_vyn; }
std::string        vyn_path(const std::string& name) { return g_vyn + name; }

void               set_font_path(const std::string& folder) { set_folder_(g_font, folder); }
const std::string& font_folder() { return g_font; }
std::string        font_path(const std::string& name) { return g_font + name; }

}  // namespace orvel::io
