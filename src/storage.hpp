// The start-up step that makes the data home and the card store ready.
#pragma once

namespace kf {

// Reads HOME, creates the data home, fills the three paths and makes sure the card table and
// the word index exist, holding the paths' write locks until they are there. Fatal on any
// failure.
void init_storage ();

}  // namespace kf
