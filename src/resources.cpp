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
  // The templates are compressed. Registering the decompressor's type now, on the main thread
  // and before any window exists, keeps the first template load from waiting on GTK's icon
  // thread, which registers the same type and in turn waits for the main thread's type lock.
  g_type_ensure (G_TYPE_ZLIB_DECOMPRESSOR);

  // GLib creates the resource from the compiled bytes and registers it for the process; the
  // resource is absent when the bytes do not load.
  kf_register_resource ();
  if (kf_get_resource () == nullptr)
    fatal ("Cannot include gresources: the bundle compiled into the program is not a valid resource file");
}

}  // namespace kf
