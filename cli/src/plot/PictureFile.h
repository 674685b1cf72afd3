#pragma once

#include <cairo.h>

#include <functional>
#include <string>
#include <vector>

#include "Layout.h"

namespace plot {

enum class PictureFormat { Png, Svg, Pdf };

// The format a file name asks for by its extension: .png, .svg or .pdf, in any case. Throws
// UsageError naming the path for any other.
PictureFormat PictureFormatOf(const std::string& path);

// Draws a picture of the size with draw and returns the encoded file, made in memory. Throws
// std::runtime_error when drawing or encoding fails.
std::vector<unsigned char> RenderPicture(PictureFormat format, PictureSize size,
                                         const std::function<void(cairo_t*)>& draw);

// Renders the picture in the format that path asks for and writes it there through the safe write
// path: the file is replaced only by the complete picture, so a failure keeps an earlier file. Throws
// UsageError naming the path when the file cannot be written.
void WritePicture(const std::string& path, PictureSize size, const std::function<void(cairo_t*)>& draw);

}  // namespace plot
