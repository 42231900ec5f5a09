#include "resources.hpp"

#include "fatal.hpp"

#include <gio/gio.h>

// Generated from the bundle description; every executable compiles the generated source.
extern "C" void kf_register_resource (void);
extern "C" GResource *kf_get_resource (void);

namespace kf {

void
register_resources () noexcept
{
  // GLib creates the resource from the compiled bytes and registers it for the process; the
  // resource is absent when the bytes do not load.
  kf_register_resource ();
  if (kf_get_resource () == nullptr)
    fatal ("Cannot include gresources: the bundle compiled into the program is not a valid resource file");
  // The templates are compressed, so the first window class to load its template creates the
  // first zlib decompressor, inside its class initialisation. Should a toolkit thread create
  // the first one at that moment (it loads its own icons from resources when no icon theme is
  // found in the data folders), each waits for the other: the type is registered here first.
  g_type_ensure (G_TYPE_ZLIB_DECOMPRESSOR);
}

}  // namespace kf
