#include "game/exports/activator_exporter.h"

#include <cstdint>

#include "game/logic/activators.h"

namespace orvel::ek {

namespace {

const vyn::ArgDescriptor game_arg{"class orvel::ek::Game", 1, 1, 1, 0, 0};
const vyn::ArgDescriptor float_arg{"Float", 0, 0, 0, 0, 0};
const vyn::ArgDescriptor text_arg{"const CString", 1, 1, 0, 0, 0};
const vyn::ArgDescriptor uint_arg{"UInt", 0, 0, 0, 0, 0};
const vyn::ArgDescriptor void_result{"void", 0, 0, 0, 0, 0};

template <class F>
uint32_t address_(F* function)
{
    return uint32_t(reinterpret_cast<uintptr_t>(function));
}

void add_activator_updater_(Game* game, float period) { add_activator_updater(game, period); }

void add_activator_timer_(Game* game, const char* name, float period, uint32_t repeat)
{
    add_activator_timer(game, name, period, repeat);
}

}  // namespace

void ActivatorVynExporter::declare_functions()
{
    const vyn::ArgDescriptor updater[3] = {game_arg, float_arg, void_result};
    vyn::export_function(address_(&add_activator_updater_), "add_activator_updater", 2, updater);
    const vyn::ArgDescriptor timer[5] = {game_arg, text_arg, float_arg, uint_arg, void_result};
    vyn::export_function(address_(&add_activator_timer_), "add_activator_timer", 4, timer);
}

}  // namespace orvel::ek
