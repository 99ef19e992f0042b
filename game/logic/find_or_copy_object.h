// Copies of objects that several copied objects share (animation tracks, interpolators, bones),
// made once per copy context.
#pragma once

#include "foundation/io/load_context.h"

namespace orvel::ek {

// Names the factory of the source's run-time class (the callback is also asked with none).
using CopyTypeName = const char* (*)(const void* source);

// The copy of a source (never none) in the current copy context: the one registered already, or
// a new one through the factory the callback names, registered before it is constructed. With no
// context current the copy gets a context of its own. An unknown factory raises the factory
// error and registers nothing.
inline void* find_or_copy_object(const void* source, CopyTypeName type_name)
{
    LoadContext* context = LoadContext::current();
    if (!context) return create_object_by_name(source, type_name(source));
    if (void* copy = context->find(source)) return copy;
    return context->create_object(source, type_name(source));
}

}  // namespace orvel::ek
