// The program's data, script and font folders, and paths below them. Each folder is empty until
// set, so that a name stands for itself; a set folder always ends in "/" or "\".
#pragma once

#include <string>

namespace orvel::io {

void               set_data_path(const std::string& folder);  // "/" is appended unless it ends in "/" or "\"
const std::string& data_folder();
std::string        data_path(const std::string& name);         // data folder + name

void               set_vyn_path(const std::string& folder);
const std::string& vyn_folder();
std::string        vyn_path(const std::string& name);

void               set_font_path(const std::string& folder);
const std::string& font_folder();
std::string        font_path(const std::string& name);

}  // namespace orvel::io
