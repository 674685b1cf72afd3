/*
 * Turns the texts of page options into settings and checks their ranges. SetPageSize brings each
 * unit to points and reads the page's dpi to convert pixels, so the dpi must be set before it is
 * called. CheckPage tests the finished page and, for a PNG, its sides in pixels as PixelsOf rounds
 * them.
 */
#include "Page.h"

#include <array>
#include <charconv>
#include <cmath>
#include <optional>

namespace cf::plot {

namespace {

struct Unit {
  const char* name;
  double points;  // points per unit; 0 for pixels, which count at the page's dpi
};
constexpr std::array<Unit, 5> units = {
    {{"in", 72.0}, {"cm", 72.0 / 2.54}, {"mm", 72.0 / 25.4}, {"pt", 1.0}, {"px", 0.0}}};

constexpr double largestSide = 8000.0;  // points, and pixels of a PNG

std::optional<double> PositiveNumber(const std::string& text) {
  double value = 0.0;
  const char* end = text.data() + text.size();
  // The whole text must be one plain decimal number: "1e3" stops at the e and is refused, as are
  // an empty text, a leading space and a plus sign. Texts such as "inf" do parse, hence the test
  // for a finite value.
  const std::from_chars_result read = std::from_chars(text.data(), end, value, std::chars_format::fixed);
  if (read.ec != std::errc() || read.ptr != end || !std::isfinite(value) || !(value > 0.0)) return std::nullopt;
  return value;
}

std::string SizeHelp(Format format) {
  return std::string("the size must be WxH with an optional unit in, cm, mm, pt or px (without one: ") +
         (format == Format::png ? "pixels" : "points") + "), from 1x0.75in, with at most " +
         std::to_string(int(largestSide)) + (format == Format::png ? " pixels" : " points") + " a side";
}

}  // namespace

Aspect AspectNamed(const std::string& name) {
  if (name == "equal") return Aspect::equal;
  if (name == "auto") return Aspect::fill;
  throw Error("the aspect must be equal or auto, not \"" + name + "\"");
}

void SetPageSize(Page& page, const std::string& text, Format format) {
  std::string numbers = text;
  // Zero stands for pixels, as in the table of units.
  double perUnit = format == Format::png ? 0.0 : 1.0;
  for (const Unit& unit : units) {
    const std::string name = unit.name;
    // The unit is cut off before the x is looked for. A text that is nothing but a unit is kept
    // whole and fails as a number below.
    if (numbers.size() > name.size() && numbers.compare(numbers.size() - name.size(), name.size(), name) == 0) {
      numbers.resize(numbers.size() - name.size());
      perUnit = unit.points;
      break;
    }
  }
  // A pixel at 200 dpi is 0.36 points, so "700x560px" becomes 252 x 201.6 points.
  const double points = perUnit > 0.0 ? perUnit : 72.0 / page.dpi;
  const std::size_t times = numbers.find('x');
  const std::optional<double> width =
      times == std::string::npos ? std::nullopt : PositiveNumber(numbers.substr(0, times));
  // The height is read only if the width was good, so testing the height alone covers both.
  const std::optional<double> height = width ? PositiveNumber(numbers.substr(times + 1)) : std::nullopt;
  // The limit of a PNG is in pixels: at 200 dpi, 8000 pixels are 2880 points. The slack of 1e-9
  // below forgives rounding in the conversion of units.
  const double largest = format == Format::png ? largestSide * 72.0 / page.dpi : largestSide;
  if (!height || *width * points < smallestWidth - 1e-9 || *height * points < smallestHeight - 1e-9 ||
      *width * points > largest + 1e-9 || *height * points > largest + 1e-9) {
    throw Error(SizeHelp(format) + ", not \"" + text + "\"");
  }
  // The page is changed only once everything has passed; a throw leaves it as it was.
  page.width = *width * points;
  page.height = *height * points;
  page.fitHeight = false;
}

void CheckPage(const Page& page, Format format) {
  // Written as a negated range so that NaN is refused too; the font size below is tested likewise.
  if (!(smallestDpi <= page.dpi && page.dpi <= largestDpi)) {
    throw Error("the dpi must be from " + std::to_string(int(smallestDpi)) + " to " + std::to_string(int(largestDpi)));
  }
  if (!(smallestFontSize <= page.fontSize && page.fontSize <= largestFontSize)) {
    throw Error("the font size must be from " + std::to_string(int(smallestFontSize)) + " to " +
                std::to_string(int(largestFontSize)) + " points");
  }
  // Needed even when no size was set: the default page at 2400 dpi would be 8400 x 6720 pixels.
  if (format == Format::png &&
      (PixelsOf(page.width, page.dpi) > largestSide || PixelsOf(page.height, page.dpi) > largestSide)) {
    throw Error(SizeHelp(format) + ": at " + std::to_string(int(page.dpi)) + " dpi the picture would be " +
                std::to_string(PixelsOf(page.width, page.dpi)) + "x" + std::to_string(PixelsOf(page.height, page.dpi)) +
                " pixels");
  }
}

int PixelsOf(double points, double dpi) { return int(std::lround(points * dpi / 72.0)); }

}  // namespace cf::plot
