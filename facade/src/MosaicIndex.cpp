/*
 * Writes a mosaic's index as lines of text and reads it back under strict checks. Writer and
 * parser share one fixed order of lines, from the tag to the closing end, so a change to one needs
 * the same change to the other. The parser takes one line at a time, keeps its words, and stops at
 * the first line that does not fit, naming it by number. Numbers are written so that they read
 * back exactly, which lets the parser compare them for equality.
 */
#include "MosaicIndex.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <sstream>

namespace cf {

namespace {

constexpr const char* kTag = "CFMOSAIC";
// Parse accepts this version alone, and its message spells out the tag and version again.
constexpr int kVersion = 1;

// The shortest text that reads back as the same double.
std::string Number(double value) {
  // The longest shortest form of a double takes 24 characters, so 32 suffice. to_chars adds no
  // terminating zero, hence the end taken from written.ptr.
  char text[32];
  const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
  return std::string(text, written.ptr);
}

template <class T, class Write>
void Line(std::string& text, const char* key, const std::vector<T>& values, Write write) {
  text += key;
  for (const T& v : values) text += " " + write(v);
  text += "\n";
}

std::string Whole(std::size_t value) { return std::to_string(value); }

// The index's lines one at a time, each split into words at single spaces.
class Lines {
 public:
  // Only a reference is kept, so the text must outlive this object.
  explicit Lines(const std::string& text) : text_(text) {}

  std::size_t Number() const { return number_; }
  bool AtEnd() const { return offset_ >= text_.size(); }

  // The next line's words, or nothing when the text ends without a newline there; Number() is then
  // that line's number.
  std::optional<std::vector<std::string>> Next() {
    // Counted before the search, so that a missing line is reported under its own number.
    ++number_;
    const std::size_t end = text_.find('\n', offset_);
    if (end == std::string::npos) return std::nullopt;
    std::vector<std::string> words;
    std::stringstream line(text_.substr(offset_, end - offset_));
    // Two spaces in a row give an empty word, which the word counts or number checks then refuse.
    // A carriage return stays in the line's last word, so "CFMOSAIC 1" with one does not match.
    for (std::string word; std::getline(line, word, ' ');) words.push_back(word);
    offset_ = end + 1;
    return words;
  }

 private:
  const std::string& text_;
  std::size_t offset_ = 0;
  std::size_t number_ = 0;
};

class IndexParser {
 public:
  explicit IndexParser(const std::string& text) : lines_(text) {}

  Result<MosaicIndex> Parse() {
    MosaicIndex index;
    // Take has checked the number of words before any of them is indexed, here and in the
    // conditions below.
    if (!Take(kTag, 1) || words_[1] != std::to_string(kVersion)) return Failure("\"CFMOSAIC 1\" expected");
    if (!Take("tolerance", 1) || !Real(words_[1], index.tolerance) || !(index.tolerance > 0))
      return Failure("a tolerance above 0 expected");
    if (!Take("max-error", 1) || !Real(words_[1], index.max_error) || !(index.max_error >= 0))
      return Failure("a max-error of at least 0 expected");
    if (!Take("samples", 2) || !Count(words_[1], index.columns) || !Count(words_[2], index.rows))
      return Failure("the samples' columns and rows expected");
    if (!ReadGeotransform(index)) return Failure("geotransform: none or six numbers expected");
    if (!Borders("column-borders", index.columns, index.column_borders) ||
        !Borders("row-borders", index.rows, index.row_borders))
      return Failure("borders from sample 0 to the last, ascending, expected");
    if (!Coordinates("x-borders", index.column_borders.size(), index.x_borders) ||
        !Coordinates("y-borders", index.row_borders.size(), index.y_borders))
      return Failure("one ascending coordinate per border expected");
    const std::size_t columns = index.column_borders.size() - 1, rows = index.row_borders.size() - 1;
    // Tiles must come row by row without gaps: with 3 columns, k = 5 has to read "tile 1 2".
    for (std::size_t k = 0; k < rows * columns; ++k) {
      double error = 0;
      if (!Take("tile", 4) || words_[1] != std::to_string(k / columns) || words_[2] != std::to_string(k % columns) ||
          !FileName(words_[3]) || !Real(words_[4], error) || !(error >= 0))
        return Failure("tile " + std::to_string(k / columns) + " " + std::to_string(k % columns) +
                       " FILE MAX-ERROR expected");
      index.files.push_back(words_[3]);
      index.tile_errors.push_back(error);
    }
    // Exact equality holds because the writer takes the maximum of the same errors and Number
    // loses nothing. There is at least one tile, as each axis has two borders or more; the line is
    // always the third.
    if (*std::max_element(index.tile_errors.begin(), index.tile_errors.end()) != index.max_error) {
      return {errc::bad_mosaic, "line 3: max-error is not the largest of the tiles'"};
    }
    if (!Take("end", 0)) return Failure("end expected");
    if (!lines_.AtEnd()) return {errc::bad_mosaic, "data goes on after line " + std::to_string(lines_.Number())};
    return index;
  }

 private:
  // The next line, if it is key and `count` words.
  bool Take(const char* key, std::size_t count) {
    // words_ is replaced even when the line does not match, because Failure looks at it to tell a
    // foreign file from a damaged index.
    std::optional<std::vector<std::string>> words = lines_.Next();
    if (!words) return false;
    words_ = std::move(*words);
    return words_.size() == count + 1 && words_[0] == key;
  }

  Result<MosaicIndex> Failure(const std::string& expected) const {
    if (lines_.Number() <= 1 && (words_.empty() || words_[0] != kTag)) return errc::not_a_mosaic;
    return {errc::bad_mosaic, "line " + std::to_string(lines_.Number()) + ": " + expected};
  }

  // The whole word must be the number, so "1.5x" fails. from_chars also reads "inf" and "nan",
  // which isfinite refuses.
  static bool Real(const std::string& word, double& value) {
    const char* end = word.data() + word.size();
    const std::from_chars_result read = std::from_chars(word.data(), end, value);
    return read.ec == std::errc() && read.ptr == end && std::isfinite(value);
  }

  // For an unsigned type from_chars takes no minus sign, and it reports a number too large instead
  // of wrapping.
  static bool Count(const std::string& word, std::size_t& value) {
    const char* end = word.data() + word.size();
    const std::from_chars_result read = std::from_chars(word.data(), end, value);
    return read.ec == std::errc() && read.ptr == end && !word.empty();
  }

  // Take expects one fixed number of words, but this line has either one or six after its key, so
  // it is read directly. With "none" the geotransform stays empty.
  bool ReadGeotransform(MosaicIndex& index) {
    std::optional<std::vector<std::string>> words = lines_.Next();
    if (!words || words->empty() || (*words)[0] != "geotransform") return false;
    words_ = std::move(*words);
    if (words_.size() == 2 && words_[1] == "none") return true;
    if (words_.size() != 7) return false;
    std::array<double, 6> t{};
    for (std::size_t k = 0; k < t.size(); ++k)
      if (!Real(words_[k + 1], t[k])) return false;
    index.geotransform = t;
    return true;
  }

  // At least two borders, the first at sample 0, ascending to the last sample.
  bool Borders(const char* key, std::size_t samples, std::vector<std::size_t>& borders) {
    std::optional<std::vector<std::string>> words = lines_.Next();
    if (!words || words->size() < 3 || (*words)[0] != key) return false;
    words_ = std::move(*words);
    for (std::size_t k = 1; k < words_.size(); ++k) {
      std::size_t border = 0;
      // borders must arrive empty: each number is compared with the one before it. For 10 samples
      // "0 3 6 9" passes, while "0 3 3 9" and "0 3 6 8" fail.
      if (!Count(words_[k], border) || (!borders.empty() && border <= borders.back())) return false;
      borders.push_back(border);
    }
    return borders.front() == 0 && borders.back() + 1 == samples;
  }

  bool Coordinates(const char* key, std::size_t count, std::vector<double>& coordinates) {
    if (!Take(key, count)) return false;
    for (std::size_t k = 1; k < words_.size(); ++k) {
      double c = 0;
      if (!Real(words_[k], c) || (!coordinates.empty() && !(c > coordinates.back()))) return false;
      coordinates.push_back(c);
    }
    return true;
  }

  // A file beside the index: no folder, no hidden or special name.
  static bool FileName(const std::string& name) {
    // Refusing a leading dot rules out "." and ".."; a slash fails the character test below, so a
    // name cannot lead to another folder.
    if (name.empty() || name[0] == '.') return false;
    return std::all_of(name.begin(), name.end(),
                       [](unsigned char c) { return std::isalnum(c) != 0 || c == '-' || c == '_' || c == '.'; });
  }

  Lines lines_;
  std::vector<std::string> words_;
};

}  // namespace

// tiles must hold one report per tile in tile order, since k picks both the window and the report.
// Border coordinates are the plan's own samples at the border numbers.
std::string MosaicIndexText(const MosaicPlan& plan, const std::vector<TileReport>& tiles) {
  double maxError = 0;
  for (const TileReport& t : tiles) maxError = std::max(maxError, t.max_error);
  std::string text = std::string(kTag) + " " + std::to_string(kVersion) + "\n";
  text += "tolerance " + Number(plan.tolerance) + "\n";
  text += "max-error " + Number(maxError) + "\n";
  text += "samples " + Whole(plan.xs.size()) + " " + Whole(plan.ys.size()) + "\n";
  if (plan.geotransform)
    Line(text, "geotransform", std::vector<double>(plan.geotransform->begin(), plan.geotransform->end()), Number);
  else
    text += "geotransform none\n";
  Line(text, "column-borders", plan.column_borders, Whole);
  Line(text, "row-borders", plan.row_borders, Whole);
  std::vector<double> xBorders, yBorders;
  for (std::size_t c : plan.column_borders) xBorders.push_back(plan.xs[c]);
  for (std::size_t r : plan.row_borders) yBorders.push_back(plan.ys[r]);
  Line(text, "x-borders", xBorders, Number);
  Line(text, "y-borders", yBorders, Number);
  for (std::size_t k = 0; k < tiles.size(); ++k) {
    const TileWindow w = plan.window(k);
    text += "tile " + Whole(w.row) + " " + Whole(w.column) + " " + plan.tile_file(k) + " " +
            Number(tiles[k].max_error) + "\n";
  }
  text += "end\n";
  return text;
}

Result<MosaicIndex> ParseMosaicIndex(const std::string& text) { return IndexParser(text).Parse(); }

}  // namespace cf
