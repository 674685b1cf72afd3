/*
 * Draws text on a cairo context or, once a list is attached to that context, records it for output
 * as SVG text elements. KeepTextApart stores the list's address as cairo user data, and ShowText
 * looks it up at each call, so the same drawing code serves both uses. Both routes clean the
 * string through ValidText first; SvgTextElements later escapes and formats what was recorded.
 */
#include "TextLayer.h"

#include <charconv>

namespace cf::plot {

namespace {

// Cairo tells user data apart by the key's address, so the contents do not matter.
const cairo_user_data_key_t textItemsKey{};

}  // namespace

namespace {

// The length of the well-formed UTF-8 sequence at k (no overlong forms, surrogates or code points
// above U+10FFFF), or 0.
int SequenceLength(const std::string& text, std::size_t k) {
  // Past the end this gives 0, which is no continuation byte, so a sequence cut off by the end of
  // text is refused.
  auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  const unsigned lead = byte(k);
  if (lead < 0x80) return 1;
  // The lead's length and the range its first continuation byte must lie in.
  unsigned low = 0x80, high = 0xBF;
  int length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  // ED A0 80 would encode the surrogate U+D800, hence the upper limit 9F after ED.
  if (lead >= 0xE0 && lead <= 0xEF) length = 3, low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
  if (lead >= 0xF0 && lead <= 0xF4) length = 4, low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
  if (length == 0 || byte(k + 1) < low || byte(k + 1) > high) return 0;
  for (int i = 2; i < length; ++i) {
    if ((byte(k + i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

}  // namespace

std::string ValidText(const std::string& text) {
  std::string valid;
  for (std::size_t k = 0; k < text.size();) {
    const int length = SequenceLength(text, k);
    if (length == 0) {
      valid += "\xEF\xBF\xBD";  // the replacement character
      // Only one byte is skipped, so the next is judged afresh: E2 82 41 gives two replacement
      // characters, then A.
      ++k;
      continue;
    }
    const unsigned char lead = static_cast<unsigned char>(text[k]);
    // NUL becomes a space too, so c_str() in ShowText carries the whole string.
    valid += length == 1 && (lead < 0x20 || lead == 0x7F) ? std::string(" ") : text.substr(k, length);
    k += length;
  }
  return valid;
}

namespace {

std::string Escaped(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string Number(double value) {
  char text[32];
  // to_chars ignores the locale, so the decimal separator is a point, as SVG needs.
  const std::to_chars_result written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
  return std::string(text, written.ptr);
}

// Rounds to the nearest: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives 255.
int Byte(double channel) { return int(channel * 255.0 + 0.5); }

}  // namespace

void KeepTextApart(cairo_t* cr, std::vector<TextItem>& items) {
  // No destroy function: the list stays the caller's.
  cairo_set_user_data(cr, &textItemsKey, &items, nullptr);
}

void ShowText(cairo_t* cr, const std::string& text, bool upright) {
  const std::string valid = ValidText(text);
  auto* items = static_cast<std::vector<TextItem>*>(cairo_get_user_data(cr, &textItemsKey));
  if (items == nullptr) {
    cairo_show_text(cr, valid.c_str());
    return;
  }
  double x, y;
  cairo_get_current_point(cr, &x, &y);
  cairo_user_to_device(cr, &x, &y);
  cairo_matrix_t font;
  cairo_get_font_matrix(cr, &font);
  // These stay in force, as opaque black, when the source is not a solid colour.
  double red = 0.0, green = 0.0, blue = 0.0, alpha = 1.0;
  cairo_pattern_get_rgba(cairo_get_source(cr), &red, &green, &blue, &alpha);
  items->push_back({x, y, font.yy, red, green, blue, upright, valid});
}

std::string SvgTextElements(const std::vector<TextItem>& items) {
  std::string elements;
  for (const TextItem& item : items) {
    const std::string x = Number(item.x), y = Number(item.y);
    // An upright item turns about its own start point, so x and y need no correction.
    elements += "<text x=\"" + x + "\" y=\"" + y + "\" font-family=\"sans-serif\" font-size=\"" + Number(item.size) +
                "\" fill=\"rgb(" + std::to_string(Byte(item.red)) + "," + std::to_string(Byte(item.green)) + "," +
                std::to_string(Byte(item.blue)) + ")\"" +
                (item.upright ? " transform=\"rotate(-90 " + x + " " + y + ")\"" : "") + ">" + Escaped(item.text) +
                "</text>\n";
  }
  return elements;
}

}  // namespace cf::plot
