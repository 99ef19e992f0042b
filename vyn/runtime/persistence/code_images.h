// Code images of saveable functions in a save: the body's code with every absolute target in it
// named (words by their dictionary name, primitives by theirs, literals by their text, the
// function's own code and descriptor as such), so that a run which never compiled the function
// can place the code in its code space and relink it.
#pragma once

#include "vyn/runtime/persistence/persistence_context.h"
#include "vyn/runtime/type_records.h"

#include <cstdint>
#include <string>

namespace vyn::persistence {

// The image of the function in the save's side store, written once per save: its offset, or 0
// when its code cannot be imaged (its extent is unknown or does not decode); such a function is
// found by name only when the save is loaded.
uint32_t code_image_save(SaveContext* context, const FunctionRecord* function);
void     code_images_save_reset();   // a new save begins
// The saveable function whose code starts at the address (a function pointer's value), or none.
const FunctionRecord* saveable_function_at(uint32_t code);

// The parameter and result types of a function, as the save compares them.
std::string function_signature(const FunctionRecord* function);
// Whether this run's function of the saved image's name stands for it: 1 its code serves, 0 the
// saved code must be placed (the body changed), -1 neither (its parameters, results or locals
// changed, or the image is damaged: why says which).
int code_image_compare(LoadContext* context, uint32_t image, const FunctionRecord* run, std::string& why);

// The image saved under the function's name, 0 when the save holds none; *size its code size.
uint32_t code_image_find(LoadContext* context, const char* name, uint32_t* size);

// The name of the function whose image the save holds for code that was at the address in the
// saving run (a function pointer's value), empty when none.
std::string code_image_name_at(LoadContext* context, uint32_t saved_code);

// The image placed in this run's code space and relinked (once per run for the same image): its
// code address and a descriptor made for it, or 0 with the reason in error (a damaged image, or
// a target this run does not have).
uint32_t code_image_load(LoadContext* context, uint32_t image, uint32_t* descriptor, std::string& error);

// Block descriptors of the placed images: a load begins with none. Each image's descriptors are
// linked as they were at the save once it is placed.
void code_image_blocks_begin();

// Line records in code (debug information) are named through these, installed by the part that
// makes them; without them a line record is an unnamed target.
struct LineRecordNames {
    // The record's source name and line; false when the address is no line record.
    bool     (*name)(uint32_t address, std::string& source, int32_t& line);
    // A line record of this run for the source and line (code: where the line's code now starts),
    // 0 when none can be had.
    uint32_t (*find)(const char* source, int32_t line, uint32_t code);
};
void set_line_record_names(const LineRecordNames* names);

void code_images_reset();   // shutdown: forgets the images placed in this run

}  // namespace vyn::persistence
