#pragma once

#include <stdexcept>
#include <string>

namespace cf::plot {

// A request the renderer cannot meet: a bad option, or data that is not finite. The message names it.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Format { png, svg, pdf };

// The format a file name asks for by its extension: .png, .svg or .pdf, in any case. Throws Error
// naming the path for any other.
Format FormatOf(const std::string& path);

// How a map's frame takes the page: with x and y in the same units (equal), or filling the room.
enum class Aspect { equal, fill };

// Throws Error unless name is "equal" or "auto".
Aspect AspectNamed(const std::string& name);

// A picture's page. Everything is laid out in points (1/72 in); a PNG is the page rasterised at dpi.
struct Page {
  // A single journal column: 3.5 x 2.8 in.
  double width = 252.0;
  double height = 201.6;
  double dpi = 200.0;
  double fontSize = 8.0;  // points
  Aspect aspect = Aspect::equal;
  // Whether a map may take less height than this, fitting the page to the map (until a size is set).
  bool fitHeight = true;
  std::string title;
  std::string xLabel = "x";
  std::string yLabel = "y";
};

constexpr double smallestWidth = 72.0;   // points: 1 in
constexpr double smallestHeight = 54.0;  // 0.75 in
constexpr double smallestDpi = 20.0;
constexpr double largestDpi = 2400.0;
constexpr double smallestFontSize = 3.0;
constexpr double largestFontSize = 48.0;

// Reads a size "WxH" with an optional unit (in, cm, mm, pt or px) into the page's width and height in
// points: without a unit, pixels for PNG and points for SVG and PDF; pixels count at the page's dpi.
// Throws Error naming the text when it is no such size, or when the page is smaller than 1 x 0.75 in
// or a PNG side would exceed 8000 pixels.
void SetPageSize(Page& page, const std::string& text, Format format);

// Checks the dpi and the font size, throwing Error naming the one out of its range.
void CheckPage(const Page& page, Format format);

// The pixels of a PNG of the page: its side in points at the dpi, rounded.
int PixelsOf(double points, double dpi);

}  // namespace cf::plot
