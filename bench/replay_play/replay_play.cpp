// Cost of replaying a recording: loading it and playing every step through the input player,
// against reading the same records with a plain object-stream loop. The two are run in turns,
// five times each; the medians of processor time are compared.
//
//   build/run-i386 build/bench/replay_play [steps]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "foundation/io/object_stream_file.h"
#include "game/app/input_player.h"
#include "game/app/message_auto_saver.h"

using namespace orvel;
using namespace orvel::ek;

namespace {

using bench::cpu_now;
using bench::median;

// Every step loaded and played; returns the messages seen, so nothing is optimised away.
size_t play(const std::string& path, int32_t steps)
{
    InputPlayer player;
    player.load(path);
    InputQueue queue;
    size_t     seen = 0;
    for (int32_t i = 0; i < steps; ++i) {
        player.step(queue);
        seen += queue.size();
    }
    return seen;
}

// The records read one by one into memory, as plainly as the format allows.
size_t read_plain(const std::string& path)
{
    io::IFStream           file(path.c_str(), io::mode_binary, 0);
    std::vector<InputStep> steps;
    size_t                 seen = 0;
    while (file.remaining_() > 0) {
        InputStep step;
        int32_t   count = 0;
        file.read_int32(step.step);
        file.read_int32(count);
        if (file.fail() || count < 1) break;
        step.messages.resize(size_t(count));
        for (InputMessage& m : step.messages) {
            int32_t message = 0, wparam = 0;
            file.read_int32(message);
            file.read_int32(wparam);
            file.read_int32(m.lparam);
            m.message = uint32_t(message);
            m.wparam = uint32_t(wparam);
        }
        seen += step.messages.size();
        steps.push_back(std::move(step));
    }
    return seen;
}

}  // namespace

int main(int argc, char** argv)
{
    const int32_t     steps = argc > 1 ? std::atoi(argv[1]) : 100000;
    const std::string path = "/tmp/replay_play." + std::to_string(::getpid()) + ".res";
    {
        MessageAutoSaver saver;
        saver.open(path);
        for (int32_t i = 0; i < steps; ++i) saver.add(InputQueue{{0x100, uint32_t(i), 1}});
    }
    std::vector<double> played, plain;
    size_t              seen_played = 0, seen_plain = 0;
    for (int round = 0; round < 5; ++round) {
        double start = cpu_now();
        seen_played = play(path, steps);
        played.push_back(cpu_now() - start);
        start = cpu_now();
        seen_plain = read_plain(path);
        plain.push_back(cpu_now() - start);
    }
    std::remove(path.c_str());
    if (seen_played != size_t(steps) || seen_plain != size_t(steps)) {
        std::printf("replay_play: wrong message counts %zu %zu\n", seen_played, seen_plain);
        return 1;
    }
    std::printf("replay_play: %d steps, played %.3f s, plain read %.3f s, ratio %.2f\n", steps, median(played),
                median(plain), median(played) / median(plain));
    return 0;
}
