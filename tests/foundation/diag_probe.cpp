// A small program the tests run in an empty folder: it logs, throws, shows boxes and crashes on
// request, so that its log, boxes and dump files can be checked from outside.
#include "foundation/core/error_box.h"
#include "foundation/core/exception.h"
#include "foundation/core/log_channel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

using namespace orvel;

namespace {

struct Channel {
    const char* name;
    const char* level;
    LogChannel  channel;
};

Channel channels[] = {
    {"alpha", "e", {"alpha", log_error_bit}},
    {"alpha", "w", {"alpha", log_warning_bit}},
    {"alpha", "m", {"alpha", log_message_bit}},
    {"beta", "e", {"beta", log_error_bit}},
    {"beta", "w", {"beta", log_warning_bit}},
    {"beta", "m", {"beta", log_message_bit}},
};

int entries()
{
    io::error_log().entry() << "a\nb" << std::endl;
    for (int value : {0, 5})
        for (Channel& c : channels)
            c.channel.entry(value) << c.name << ' ' << c.level << ' ' << value << std::endl;
    return 0;
}

int throw_runtime(size_t length)
{
    std::string message = length ? std::string(length, 'x') : std::string("boom");
    try {
        throw_runtime_error(SourceLocation{"probe.cpp", 42, "probe::run"}, message);
    } catch (const std::runtime_error& e) {
        std::printf("%zu %s\n", std::strlen(e.what()), length ? "" : e.what());
        return 0;
    }
    return 1;
}

// A negative count opens one message entry that writes nothing, so that the message channel has
// its stream while the log file is not opened yet.
int box(int lines)
{
    if (lines < 0) message_log().entry();
    for (int i = 1; i <= lines; ++i) message_log().entry() << "line " << i << std::endl;
    int answer = report_error("something broke", "Probe", 0);
    std::printf("answer %d\n", answer);
    return 0;
}

int crash()
{
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    return 0;
}

volatile bool deeper = true;

int overflow(int depth)
{
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    return deeper ? overflow(depth + 1) + frame[0] : 0;
}

int divide(int divisor)
{
    volatile int d = divisor;
    std::printf("%d\n", 100 / d);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string mode = argc > 1 ? argv[1] : "entries";
    if (mode == "entries") return entries();
    if (mode == "throw") return throw_runtime(argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 0);
    if (mode == "crash") return crash();
    if (mode == "overflow") return overflow(0);
    if (mode == "divide") return divide(argc > 2 ? std::atoi(argv[2]) : 0);
    if (mode == "box") return box(argc > 2 ? std::atoi(argv[2]) : 20);
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
}
