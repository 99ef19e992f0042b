/*
 * Installs a crash handler during static initialization and can also write a dump on request. Both
 * dump names come from the same base name, so the handler and crash_dump_file_name() agree on it.
 * The anchor variable gives other code a symbol to refer to, which brings in this code and with it
 * the initializer that does the installation.
 */
#include "foundation/core/crash_dump.h"

#include "foundation/io/file.h"
#include "foundation/io/file_open.h"
#include "foundation/io/path_buffer.h"
#include "platform/crash_handler.h"
#include "platform/process.h"

char orvel_crash_handler_anchor = 0;

namespace orvel {

namespace {

std::string base_name_()
{
    io::PathBuffer name;
    io::module_base_name_with(name, "", "minidump");
    return std::string(name.view());
}

// The handler is in place before the entry point runs.
const bool installed_at_start_up_ = install_crash_handler();

}  // namespace

std::string crash_dump_file_name()
{
    return base_name_() + ".dmp";
}

bool install_crash_handler()
{
    std::string name = base_name_();
    std::string exe_folder;
    io::PathBuffer module;
    if (module.set_module_file_name() != 0) {
        // Keeps the last separator, because the folder is joined with the name later:
        // "/opt/app/tool" has it at index 8 and is resized to 9, "/opt/app/".
        module.resize(static_cast<size_t>(module.find_last_of("\\/") + 1));
        exe_folder = std::string(module.view());
    }
    std::string temp = platform::temp_folder();
    platform::CrashDumpTarget targets[3];
    size_t count = 0;
    // The targets hold pointers into name, exe_folder and temp, so these strings must stay alive
    // and unchanged until the call below returns. Without a module path the list has two entries
    // instead of three.
    if (!exe_folder.empty()) targets[count++] = {exe_folder.c_str(), name.c_str(), ".dmp"};
    targets[count++] = {temp.c_str(), name.c_str(), ".dmp"};
    targets[count++] = {"./", name.c_str(), ".dmp"};
    return platform::install_crash_handler(targets, count);
}

bool write_minidump(const char* file_name, int sig, const siginfo_t* info, const void* context)
{
    io::File file;
    if (!io::open_with_fallbacks(file, file_name ? file_name : "", io::mode_out | io::mode_trunc | io::mode_binary))
        return false;
    return platform::write_crash_dump(file.handle(), sig, info, context);
}

}  // namespace orvel
