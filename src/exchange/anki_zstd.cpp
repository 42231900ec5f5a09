#include "anki_zstd.hpp"
#include "i18n.hpp"

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <glib.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zstd.h>

namespace kf::exchange {
namespace {

struct StreamFreer { void operator() (ZSTD_DStream *stream) const noexcept { ZSTD_freeDStream (stream); } };
using Stream = std::unique_ptr<ZSTD_DStream, StreamFreer>;

// Closes on every return path; a negative value marks a failed open and is left alone.
struct FileDescriptor
{
  int fd;
  ~FileDescriptor () { if (fd >= 0) close (fd); }
};

ExchangeError
too_large (const ExpansionBudget &budget, std::string_view what)
{
  return { format_text (_("“%s” expands beyond %s: the package is refused"), std::string (what).c_str (), budget.bound.c_str ()) };
}

ExchangeError
corrupt (std::string_view what, std::string_view why)
{
  return { format_text (_("“%s” is not a whole zstd stream (%s)"), std::string (what).c_str (), std::string (why).c_str ()) };
}

// Feeds the stream through libzstd; write gets every expanded piece and returns false when it
// could not store it (its error is then already set).
std::optional<ExchangeError>
expand (const std::function<std::size_t (char *, std::size_t)> &read_some,
        const std::function<std::optional<ExchangeError> (const char *, std::size_t)> &write,
        ExpansionBudget &budget, std::string_view what)
{
  Stream stream (ZSTD_createDStream ());
  if (!stream)
    return ExchangeError { format_text (_("Out of memory expanding “%s”"), std::string (what).c_str ()) };
  // A frame may ask for a window of up to 2 GB; a package never needs more than 128 MB.
  ZSTD_DCtx_setParameter (stream.get (), ZSTD_d_windowLogMax, 27);
  std::vector<char> input (ZSTD_DStreamInSize ());
  std::vector<char> output (ZSTD_DStreamOutSize ());
  // Starts nonzero so that a stream counts as unfinished until the decoder says otherwise. With
  // several frames in a row it drops to 0 at each frame's end and rises again when the next
  // begins, so only its final value decides.
  std::size_t last = 1;   // what the last call asked for: 0 at the end of a frame
  bool any_input = false;
  for (;;)
    {
      const std::size_t got = read_some (input.data (), input.size ());
      // The largest size_t is the reader's failure mark, with errno still holding the reason; 0
      // means the end of input.
      if (got == static_cast<std::size_t> (-1))
        return ExchangeError { format_text (_("Cannot read “%s”: %s"), std::string (what).c_str (), g_strerror (errno)) };
      if (got == 0)
        break;
      any_input = true;
      ZSTD_inBuffer in { input.data (), got, 0 };
      // One input piece can expand to many output buffers, so the decoder is called until it has
      // taken the whole piece.
      while (in.pos < in.size)
        {
          ZSTD_outBuffer out { output.data (), output.size (), 0 };
          last = ZSTD_decompressStream (stream.get (), &out, &in);
          if (ZSTD_isError (last))
            return corrupt (what, ZSTD_getErrorName (last));
          if (!budget.take (out.pos))
            return too_large (budget, what);
          // The callback returns its own error when storing fails, and that is passed on
          // unchanged.
          if (auto failed = write (output.data (), out.pos))
            return failed;
        }
    }
  // The input ran out: whatever the decoder still holds must come out, and the frame must end.
  while (last != 0 && any_input)
    {
      // Empty input asks the decoder only to flush. This matters when the last piece was fully
      // taken but the output buffer filled up first.
      ZSTD_inBuffer in { nullptr, 0, 0 };
      ZSTD_outBuffer out { output.data (), output.size (), 0 };
      last = ZSTD_decompressStream (stream.get (), &out, &in);
      if (ZSTD_isError (last))
        return corrupt (what, ZSTD_getErrorName (last));
      // No output without new input means the decoder is waiting for bytes that will not come;
      // last stays nonzero and the stream is reported as truncated below.
      if (out.pos == 0)
        break;
      if (!budget.take (out.pos))
        return too_large (budget, what);
      if (auto failed = write (output.data (), out.pos))
        return failed;
    }
  // Tested before last, which still has its starting value when nothing was read and would give
  // the wrong reason.
  if (!any_input)
    return corrupt (what, _("it is empty"));
  if (last != 0)
    return corrupt (what, _("it is truncated"));
  return std::nullopt;
}

}  // namespace

std::optional<ExchangeError>
zstd_expand_file (const std::string &from, const std::string &to, ExpansionBudget &budget, std::string_view what,
                  const WorkWatch &watch)
{
  FileDescriptor in { open (from.c_str (), O_RDONLY | O_CLOEXEC | O_NOFOLLOW) };
  if (in.fd < 0)
    return ExchangeError { format_text (_("Cannot read “%s”: %s"), std::string (what).c_str (), g_strerror (errno)) };
  struct stat status {};
  const double in_size = fstat (in.fd, &status) == 0 && status.st_size > 0 ? static_cast<double> (status.st_size) : 1;
  double read_so_far = 0;
  FileDescriptor out { open (to.c_str (), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600) };
  if (out.fd < 0)
    return ExchangeError { format_text (_("Cannot write the scratch copy of “%s”: %s"), std::string (what).c_str (), g_strerror (errno)) };
  auto failed = expand (
    [&] (char *buffer, std::size_t size) -> std::size_t {
      ssize_t got;
      do
        got = read (in.fd, buffer, size);
      while (got < 0 && errno == EINTR);
      if (got > 0)
        watch.report (std::min (1.0, (read_so_far += static_cast<double> (got)) / in_size));
      return got < 0 ? static_cast<std::size_t> (-1) : static_cast<std::size_t> (got);
    },
    [&] (const char *bytes, std::size_t size) -> std::optional<ExchangeError> {
      if (watch.stop_asked ())
        return ExchangeError { "Cancelled" };
      while (size > 0)
        {
          const ssize_t put = write (out.fd, bytes, size);
          if (put < 0 && errno == EINTR)
            continue;
          if (put <= 0)
            return ExchangeError { format_text (_("Cannot write the scratch copy of “%s”: %s"), std::string (what).c_str (), g_strerror (errno)) };
          bytes += put;
          size -= static_cast<std::size_t> (put);
        }
      return std::nullopt;
    },
    budget, what);
  if (failed)
    unlink (to.c_str ());
  return failed;
}

// Reads from a view, so the caller's bytes must stay alive during the call. The whole result is
// held in memory, bounded only by the budget.
std::variant<std::string, ExchangeError>
zstd_expand (std::string_view compressed, ExpansionBudget &budget, std::string_view what)
{
  std::string expanded;
  bool given = false;
  auto failed = expand (
    [&] (char *buffer, std::size_t size) -> std::size_t {
      // Once all input has been handed over, 0 signals its end. For 100 bytes and a larger buffer,
      // the first call returns 100 and the second 0.
      if (given)
        return 0;
      // Handed over in one piece; the decoder takes what it can and is fed again.
      const std::size_t count = std::min (size, compressed.size ());
      // Input longer than the buffer goes over in several calls, each cutting its part from the
      // front of the view. Empty input returns 0 on the first call, which expand reports as an
      // empty stream.
      std::copy_n (compressed.data (), count, buffer);
      compressed.remove_prefix (count);
      given = compressed.empty ();
      return count;
    },
    [&] (const char *bytes, std::size_t size) -> std::optional<ExchangeError> {
      expanded.append (bytes, size);
      return std::nullopt;
    },
    budget, what);
  if (failed)
    return *failed;
  return expanded;
}

}  // namespace kf::exchange
