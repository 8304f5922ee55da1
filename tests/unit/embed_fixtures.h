// embed_fixtures.h: awkward files turned into built-in texts by the same
// generator as the program's texts.
#pragma once

#include <cstddef>

#include "builtin_texts.h"

extern const BuiltinText embed_fixtures[];
extern const std::size_t embed_fixture_count;
