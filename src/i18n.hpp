// Translated texts. Every text a person reads goes through `_()` (or `N_()` where it is only
// named, `C_()` where the same English needs a context, `g_dngettext (GETTEXT_PACKAGE, ...)`
// for a count), in the program's own domain; the English text is the message id, so under the
// C locale or an English one nothing changes. A new text is listed in po/POTFILES.in (its
// file) and translated in every po/*.po: the test `data-translations` names what is missing.
//
// Never translated: whatever is written to a file or compared (answers, the card store, the
// settings keys, the dictionary format) and the lines on standard output and standard error,
// which scripts and the tests read: the command line's --import and --export run under the C
// locale's messages and numbers, so the texts they share with the setup window stay English.
#pragma once

#include <glib.h>
#include <glib/gi18n-lib.h>

#include <string>

namespace kf {

// The locale from the environment and the catalogues of the program's domain: those of the
// build tree when KF_LOCALE_DIR names its po/ folder (tools/run, `meson devenv`, the tests),
// else the installed ones. Also the domain GTK's templates translate with.
void init_translations ();

// printf into a string, for translated formats: a translation may reorder the arguments
// ("%2$s ... %1$s").
std::string format_text (const char *format, ...) G_GNUC_PRINTF (1, 2);

// A count a person reads, with the locale's thousands separators ("12.345" in German).
std::string count_text (long long count);

}  // namespace kf
