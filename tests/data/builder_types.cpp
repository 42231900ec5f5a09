// Loaded into gtk4-builder-tool (LD_PRELOAD) so that the tool knows the program's classes. A
// template that names a class GtkBuilder has not seen, such as LabledSwitch, is resolved through
// the class's type function (labled_switch_get_type), which this module carries along with the
// rest of the windows and widgets; the bundle is registered at load because a widget created
// that way builds its own template from it.
#include "resources.hpp"

namespace {

__attribute__ ((constructor)) void
register_bundle_at_load () noexcept
{
  kf::register_resources ();
}

}  // namespace
