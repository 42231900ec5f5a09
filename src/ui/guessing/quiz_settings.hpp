// The settings store of the kana quiz, shared by the settings window and the quiz window.
#pragma once

#include <gio/gio.h>

namespace kf {

// The schema id is the application id.
inline constexpr const char *quiz_settings_schema_id = "org.brimvex.kotoba-flashdeck";

// The boolean keys of the quiz options: the four basic ones, then the four that widen the quiz.
namespace quiz_key {
inline constexpr const char *hiragana = "is-hiragana-enabled";
inline constexpr const char *katakana = "is-katakana-enabled";
inline constexpr const char *ktr = "is-ktr-enabled";
inline constexpr const char *rtk = "is-rtk-enabled";
inline constexpr const char *dakuten = "is-dakuten-enabled";
inline constexpr const char *yoon = "is-yoon-enabled";
inline constexpr const char *hepburn = "is-hepburn-enabled";
inline constexpr const char *correction = "is-correction-enabled";
}  // namespace quiz_key

// A new settings object for the quiz options; the caller owns it. GLib aborts the process
// when the schema is not installed, so the schema is looked up first and its absence ends
// the program with a message that tells how to fix it.
GSettings *open_quiz_settings () noexcept;

}  // namespace kf
