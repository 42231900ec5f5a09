#include "closure_data.hpp"

namespace kf {

void
unref_closure_data (gpointer data, GClosure *) noexcept
{
  g_object_unref (data);
}

}  // namespace kf
