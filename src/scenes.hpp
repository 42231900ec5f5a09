// The scene windows of one activation and the navigation between them.
#pragma once

#include <cstdint>
#include <gtk/gtk.h>

namespace kf {

// The id the application gives a window when it is added, counting from 1.
using SceneId = std::uint8_t;

// The ids of the first activation's windows, in the order build_scenes creates them.
namespace scene {
inline constexpr SceneId menu = 1;
inline constexpr SceneId guessing_setup = 2;
inline constexpr SceneId guessing = 3;
inline constexpr SceneId memory_cards_setup = 4;
inline constexpr SceneId memory_cards_edit = 5;
inline constexpr SceneId memory_cards_game = 6;
inline constexpr SceneId progress = 7;
}  // namespace scene

// The "activate" handler: creates the scene windows, wires navigation and closing, presents
// the menu.
void build_scenes (GtkApplication *application, gpointer user_data) noexcept;

// Shows the window with the id, presented with the time of the event that asked for it where
// there is one, then hides every other window of the application; fatal when none has the id.
void switch_scene (GtkApplication *application, SceneId id, guint32 event_time = GDK_CURRENT_TIME) noexcept;

}  // namespace kf
