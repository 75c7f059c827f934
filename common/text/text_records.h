// The text layer of both programs, in one include: the files and failures of
// a run, field layouts, free-form reading, number rendering and reading, the
// checked mathematical functions and the console pause.
#pragma once

#include "checked_math.h"
#include "console_pause.h"
#include "field_layout.h"
#include "fixed_render.h"
#include "free_reader.h"
#include "number_text.h"
#include "run_files.h"
