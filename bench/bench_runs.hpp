// How the card list benchmarks measure: every run in a fresh process of its own, on a card list
// window made the way the program makes it.
#pragma once

#include "bench_frames.hpp"
#include "ui/cards/edit/memory_cards_edit_scene.hpp"

#include <string>
#include <vector>

namespace kf_bench {

// What a run prints before its figures, which follow on the same line.
inline constexpr const char *figures_tag = "figures:";

// The card list window of a run on the store under HOME, shown, its frames watched and the
// window settled (kf_bench::settle); nullptr when there is no display. The caller owns the application, the window's,
// that it was made in. A failure ends the process with the bench's name before its message.
MemoryCardsEditScene *open_card_list (FrameTimes &frames, const char *bench);

// Runs this program again as "--run" followed by the arguments, in `home` (as HOME and working
// folder) when one is given. 77 when the run found no display; otherwise 0, with what the run
// printed before its figures copied to standard output and the figures in `figures`. A failure
// ends the process with the bench's name before its message.
int run_again (const std::vector<std::string> &arguments, const char *home, std::string &figures, const char *bench);

}  // namespace kf_bench
