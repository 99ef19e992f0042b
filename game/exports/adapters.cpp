#include "game/exports/adapters.h"

#include <cstring>
#include <exception>

#include "game/logic/obj.h"
#include "vyn/runtime/runtime_errors.h"

namespace orvel::ek {

namespace export_detail {

namespace {

// The text of the last exception an adapter caught; the raise reads it after the handler ended.
char g_noted[512];

void note_(const char* text)
{
    std::strncpy(g_noted, text ? text : "", sizeof g_noted - 1);
    g_noted[sizeof g_noted - 1] = 0;
}

}  // namespace

void note_exception() noexcept
{
    try {
        throw;
    } catch (const std::exception& e) {
        note_(e.what());
    } catch (...) {
        note_("Unknown exception.");
    }
}

void raise_noted() { vyn::vyn_error("%s", g_noted); }

}  // namespace export_detail

void add_obj_base(vyn::ClassDeclaration& declaration)
{
    add_base<Obj>(declaration);
}

}  // namespace orvel::ek
