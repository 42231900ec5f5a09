// The Progress window's clock, for tests that count on a day of their own.
#pragma once

#include "progress_scene.hpp"

// The time the next loads count from, in its own time zone; NULL for the real local time again.
void progress_scene_set_now (ProgressScene *self, GDateTime *now);
