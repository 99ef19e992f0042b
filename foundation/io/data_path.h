// The program's data and script folders, and paths below them. Both folders are empty until set,
// so that a name stands for itself; a set folder always ends in "/".
#pragma once

#include <string>

namespace orvel::io {

void               set_data_path(const std::string& folder);  // a missing "/" is appended
const std::string& data_folder();
std::string        data_path(const std::string& name);         // data folder + name

void               set_vyn_path(const std::string& folder);
const std::string& vyn_folder();
std::string        vyn_path(const std::string& name);

}  // namespace orvel::io
