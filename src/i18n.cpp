/*
 * Selects the process locale and message catalogue, then formats text through GLib's printf, whose
 * digit grouping follows that locale.
 */
#include "i18n.hpp"

#include <clocale>
#include <cstdarg>
#include <cstdlib>

namespace kf {

void
init_translations ()
{
  std::setlocale (LC_ALL, "");
  const char *uninstalled = std::getenv ("KF_LOCALE_DIR");
  // A variable that is set but empty counts as unset.
  bindtextdomain (GETTEXT_PACKAGE, uninstalled && *uninstalled ? uninstalled : KF_INSTALLED_LOCALE_DIR);
  // Texts reach GTK as UTF-8 whatever the locale's own character set.
  bind_textdomain_codeset (GETTEXT_PACKAGE, "UTF-8");
  textdomain (GETTEXT_PACKAGE);
}

std::string
format_text (const char *format, ...)
{
  va_list arguments;
  va_start (arguments, format);
  g_autofree char *text = g_strdup_vprintf (format, arguments);
  va_end (arguments);
  // The std::string copy is made before g_autofree releases the buffer.
  return text;
}

std::string
count_text (long long count)
{
  // The ' flag groups by LC_NUMERIC; under the C locale 12345 stays "12345".
  g_autofree char *text = g_strdup_printf ("%'lld", count);
  return text;
}

}  // namespace kf
