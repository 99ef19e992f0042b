// Prints the program name for messages after setting the program path or the context's name,
// or reports an error whose message is the first to ask for the name:
//   program_name_probe [path PATH | context NAME | report PATH]
// The name is taken once per process, so each case runs in a process of its own.
#include "vyn/support/error_reporter.h"
#include "vyn/support/rx_search_list.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    RxContext* c = rx_context();
    const char* mode = argc == 3 ? argv[1] : "";
    if (!std::strcmp(mode, "path")) module_path_override(argv[2]);
    else if (!std::strcmp(mode, "context")) c->program_name = argv[2];
    else if (!std::strcmp(mode, "report")) {
        module_path_override(argv[2]);
        c->message_tables = &general_error_table;
        c->handler = report;
        c->print_fn = report_print;
        rx_raise(-70);   // not fatal: printed on standard output
        return 0;
    } else if (argc != 1) return 2;
    const char* name = program_name();
    std::printf("[%s] [%s]\n", name, c->program_name ? c->program_name : "");
    return 0;
}
