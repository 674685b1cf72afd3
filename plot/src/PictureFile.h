#pragma once

#include <cairo.h>

#include <functional>
#include <string>
#include <vector>

#include "Page.h"

namespace cf::plot {

// Draws the page with draw (in points, whatever the format) and returns the encoded file, made in
// memory: a PNG rasterised at the page's dpi, an SVG whose text is <text> elements, a PDF with its
// fonts. Throws Error when drawing or encoding fails.
std::vector<unsigned char> RenderPicture(Format format, const Page& page, const std::function<void(cairo_t*)>& draw);

// Writes the picture to path through the safe write path: the file is replaced only by the complete
// picture, so a failure keeps an earlier file. Throws Error naming the path when it cannot be written.
void WritePicture(const std::string& path, const std::vector<unsigned char>& picture);

}  // namespace cf::plot
