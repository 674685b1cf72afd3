/*
 * Renders a drawing callback into the bytes of a PNG, SVG or PDF and writes such bytes to a file.
 * RenderPicture makes the surface, runs the callback on a context in points, then encodes or
 * finishes the surface, checking cairo's status after each stage. For an SVG the text is collected
 * apart while drawing and put into the finished bytes at the end.
 */
#include "PictureFile.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <new>
#include <stdexcept>

#include "CompactFileIO.h"
#include "TextLayer.h"

namespace cf::plot {

namespace {

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

// Cairo hands over the output in pieces, in order; closure is the vector that collects them.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* bytes = static_cast<std::vector<unsigned char>*>(closure);
  bytes->insert(bytes->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

void CheckStatus(cairo_status_t status, const char* what) {
  // Cairo's failures are no fault of the picture asked for (an Error): a lack of memory, or one
  // that a library under Cairo reports in its own terms (FreeType's "error occurred in libfreetype").
  if (status == CAIRO_STATUS_NO_MEMORY) throw std::bad_alloc();
  if (status != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error(std::string("cannot ") + what + " the picture: " + cairo_status_to_string(status));
  }
}

// Vector surfaces write into bytes as they are finished; the image surface is encoded afterwards.
Surface CreateSurface(Format format, const Page& page, std::vector<unsigned char>& bytes) {
  // A vector surface keeps the address of bytes until it is finished, so the vector must outlive
  // the surface and stay in place.
  switch (format) {
    case Format::svg:
      return Surface(cairo_svg_surface_create_for_stream(AppendBytes, &bytes, page.width, page.height));
    case Format::pdf:
      return Surface(cairo_pdf_surface_create_for_stream(AppendBytes, &bytes, page.width, page.height));
    case Format::png:
      break;
  }
  return Surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, PixelsOf(page.width, page.dpi), PixelsOf(page.height, page.dpi)));
}

// The text set aside, written before the SVG's closing tag.
void InsertText(std::vector<unsigned char>& svg, const std::vector<TextItem>& items) {
  const std::string closing = "</svg>";
  // Looks for the last closing tag, so the text becomes the last child of the outermost element
  // and is painted over the rest.
  const auto end = std::find_end(svg.begin(), svg.end(), closing.begin(), closing.end());
  if (end == svg.end()) throw Error("cannot encode the picture: the SVG has no end");
  const std::string text = "<g id=\"text\">\n" + SvgTextElements(items) + "</g>\n";
  svg.insert(end, text.begin(), text.end());
}

bool EndsWith(const std::string& text, const std::string& end) {
  if (text.size() < end.size()) return false;
  // Compares from the back, lowering only the letters of text, so end must be given in lower case:
  // "Plot.PNG" matches ".png". The cast is needed because tolower is undefined for negative chars.
  return std::equal(end.rbegin(), end.rend(), text.rbegin(),
                    [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

}  // namespace

Format FormatOf(const std::string& path) {
  if (EndsWith(path, ".png")) return Format::png;
  if (EndsWith(path, ".svg")) return Format::svg;
  if (EndsWith(path, ".pdf")) return Format::pdf;
  throw Error(path + ": unknown picture format: the file name must end in .png, .svg or .pdf");
}

std::vector<unsigned char> RenderPicture(Format format, const Page& page, const std::function<void(cairo_t*)>& draw) {
  std::vector<unsigned char> bytes;
  std::vector<TextItem> text;
  // Declared after bytes and text, so it is destroyed before them, also when a check below throws.
  const Surface surface = CreateSurface(format, page, bytes);
  CheckStatus(cairo_surface_status(surface.get()), "create");
  {
    const Context cr(cairo_create(surface.get()));
    // Lets draw work in points: at 200 dpi one point covers about 2.78 pixels.
    if (format == Format::png) cairo_scale(cr.get(), page.dpi / 72.0, page.dpi / 72.0);
    if (format == Format::svg) KeepTextApart(cr.get(), text);
    draw(cr.get());
    // An error stays with a cairo context once it occurs, so one check after all the drawing finds
    // it.
    CheckStatus(cairo_status(cr.get()), "draw");
  }
  if (format == Format::png) {
    CheckStatus(cairo_surface_write_to_png_stream(surface.get(), AppendBytes, &bytes), "encode");
  } else {
    // Finishing writes out what the surface still holds; bytes is complete only after this, and a
    // failure shows in the status that follows.
    cairo_surface_finish(surface.get());
    CheckStatus(cairo_surface_status(surface.get()), "encode");
  }
  // Must come after the finish, which writes the closing tag that InsertText looks for.
  if (format == Format::svg) InsertText(bytes, text);
  return bytes;
}

void WritePicture(const std::string& path, const std::vector<unsigned char>& picture) {
  const std::error_code written = cf::write_file_atomically(path, picture.data(), picture.size());
  if (written) throw Error(path + ": cannot write the picture: " + written.message());
}

}  // namespace cf::plot
