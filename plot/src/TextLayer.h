#pragma once

#include <cairo.h>

#include <string>
#include <vector>

namespace cf::plot {

// Text of an SVG picture, kept as text: Cairo's SVG surface writes glyph outlines, which cannot be
// searched or edited, so text is set aside while drawing and written as <text> elements after.
struct TextItem {
  double x, y;  // the start of the baseline, in the page's points
  double size;  // points
  double red, green, blue;
  bool upright;  // reading upwards
  std::string text;
};

// text with every byte that does not belong to a well-formed UTF-8 sequence replaced by U+FFFD, and
// every control character by a space: what neither Cairo nor XML accepts.
std::string ValidText(const std::string& text);

// Sets text drawn on cr aside into items (which must outlive cr's drawing) instead of drawing it.
void KeepTextApart(cairo_t* cr, std::vector<TextItem>& items);

// Draws text (made valid UTF-8 first) at the current point in the current font and colour, turned
// a quarter counter-clockwise when upright; or sets it aside where KeepTextApart asked.
void ShowText(cairo_t* cr, const std::string& text, bool upright);

// The items as SVG <text> elements, one a line.
std::string SvgTextElements(const std::vector<TextItem>& items);

}  // namespace cf::plot
