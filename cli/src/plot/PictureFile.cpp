/*
 * Turns a drawing callback into a PNG, SVG or PDF file. The extension of the file name picks the
 * format, the callback draws on a cairo surface of that kind, and the encoded bytes gather in one
 * vector that goes to disk once it is complete. Cairo keeps failures as a status on its objects,
 * so that status is read after creating, drawing and encoding, and a bad one becomes an exception.
 */
#include "PictureFile.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <stdexcept>

#include "CompactFileIO.h"
#include "IsolatedStep.h"
#include "UsageError.h"

namespace plot {

namespace {

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

// Cairo calls this once for each piece of output, in order; closure is the byte vector handed over
// together with this function.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* bytes = static_cast<std::vector<unsigned char>*>(closure);
  bytes->insert(bytes->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

void CheckStatus(cairo_status_t status, const char* what) {
  if (status != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error(std::string("cannot ") + what + " the picture: " + cairo_status_to_string(status));
  }
}

// Vector surfaces write into bytes as they are finished; the image surface is encoded afterwards.
Surface CreateSurface(PictureFormat format, PictureSize size, std::vector<unsigned char>& bytes) {
  switch (format) {
    case PictureFormat::Svg:
      return Surface(cairo_svg_surface_create_for_stream(AppendBytes, &bytes, size.width, size.height));
    case PictureFormat::Pdf:
      return Surface(cairo_pdf_surface_create_for_stream(AppendBytes, &bytes, size.width, size.height));
    case PictureFormat::Png:
      break;
  }
  // A new image surface is all zero, which is black in RGB24 as it has no alpha, so draw has to
  // paint its own background.
  return Surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.width, size.height));
}

// Compares from the back and lowers text alone, so end must be given in lower case: "Plot.PNG"
// matches ".png".
bool EndsWith(const std::string& text, const std::string& end) {
  if (text.size() < end.size()) return false;
  return std::equal(end.rbegin(), end.rend(), text.rbegin(),
                    [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

}  // namespace

PictureFormat PictureFormatOf(const std::string& path) {
  if (EndsWith(path, ".png")) return PictureFormat::Png;
  if (EndsWith(path, ".svg")) return PictureFormat::Svg;
  if (EndsWith(path, ".pdf")) return PictureFormat::Pdf;
  throw UsageError(path + ": unknown picture format: the file name must end in .png, .svg or .pdf");
}

std::vector<unsigned char> RenderPicture(PictureFormat format, PictureSize size,
                                         const std::function<void(cairo_t*)>& draw) {
  // Declared before the surface so that it outlives it: a vector surface holds its address and may
  // still write to it while being destroyed after an exception.
  std::vector<unsigned char> bytes;
  const Surface surface = CreateSurface(format, size, bytes);
  CheckStatus(cairo_surface_status(surface.get()), "create");
  {
    const Context cr(cairo_create(surface.get()));
    draw(cr.get());
    CheckStatus(cairo_status(cr.get()), "draw");
  }
  if (format == PictureFormat::Png) {
    CheckStatus(cairo_surface_write_to_png_stream(surface.get(), AppendBytes, &bytes), "encode");
  } else {
    // Finishing makes a vector surface write its remaining output now; left to the destructor,
    // those bytes would come after the result was taken.
    cairo_surface_finish(surface.get());
    CheckStatus(cairo_surface_status(surface.get()), "encode");
  }
  return bytes;
}

void WritePicture(const std::string& path, PictureSize size, const std::function<void(cairo_t*)>& draw) {
  // Found first, so that a bad extension is refused before any drawing is done.
  const PictureFormat format = PictureFormatOf(path);
  const std::vector<unsigned char> bytes =
      RunIsolated("drawing the picture", [&] { return RenderPicture(format, size, draw); });
  const std::error_code written = cf::write_file_atomically(path, bytes.data(), bytes.size());
  if (written) throw DataError(path + ": cannot write the picture: " + written.message());
}

}  // namespace plot
