// The bundle of UI templates compiled into the program.
#pragma once

namespace kf {

// Registers the bundle for the whole process; fatal when it cannot be loaded.
void register_resources () noexcept;

}  // namespace kf
