/*
 * Traces the level line of a stored function and writes it as GeoJSON or CSV. The options are
 * bound to members that the parser fills, and Run reads them afterwards. Run settles the level and
 * the format first, then loads and compiles the function, traces the contour, and renders it as
 * one text before anything is written. A summary goes to stdout unless the lines themselves do.
 */
#include "ContourCommand.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <optional>
#include <ostream>
#include <string>

#include "CompactFileIO.h"
#include "CompiledReport.h"
#include "Json.h"
#include "Numbers.h"
#include "StoredFunction.h"
#include "Subcommand.h"
#include "UsageError.h"

namespace {

enum class LinesFormat { geojson, csv };

// The size is tested first because the subtraction would wrap around for a text shorter than the
// ending. For "a.csv" the comparison starts at position 1.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The match is case-sensitive, so "lines.CSV" is refused.
LinesFormat FormatOf(const std::string& path) {
  if (EndsWith(path, ".geojson") || EndsWith(path, ".json")) return LinesFormat::geojson;
  if (EndsWith(path, ".csv")) return LinesFormat::csv;
  throw UsageError("-o " + path + ": the file must end in .geojson, .json or .csv");
}

// A closed line repeats its first point at the end, compared exactly and without a tolerance. Two
// equal points alone do not count as closed.
bool Closed(const std::vector<cf::ContourPoint>& line) {
  return line.size() > 2 && line.front().x == line.back().x && line.front().y == line.back().y;
}

// A FeatureCollection of one LineString per line, with the level, the distance bound and the boxes
// where the topology is not proven as members of its own.
std::string GeoJson(const cf::Contour& c) {
  JsonDocument document;
  nlohmann::ordered_json& root = *document;
  root["type"] = "FeatureCollection";
  root["level"] = c.level;
  root["distance"] = c.distance;
  // An ordered_json object keeps its members in a vector, so adding a key may move the others.
  // This reference is used up before "features" is added.
  nlohmann::ordered_json& undecided = MakeArray(root["undecided"]);
  for (const cf::Rect& b : c.undecided) undecided.push_back({b.xmin, b.xmax, b.ymin, b.ymax});
  nlohmann::ordered_json& features = MakeArray(root["features"]);
  for (const auto& line : c.lines) {
    nlohmann::ordered_json feature;
    feature["type"] = "Feature";
    // Each inner pair starts with a string, so the braces make an object and not an array of
    // arrays.
    feature["properties"] = {{"level", c.level}, {"closed", Closed(line)}};
    feature["geometry"]["type"] = "LineString";
    nlohmann::ordered_json& coordinates = MakeArray(feature["geometry"]["coordinates"]);
    for (const cf::ContourPoint& p : line) coordinates.push_back({p.x, p.y});
    features.push_back(std::move(feature));
  }
  return JsonText(root) + "\n";
}

// One row "line,point,x,y" per point, lines and points counted from 0.
std::string Csv(const cf::Contour& c) {
  // The second point of the first line, for example, gets a row starting "0,1,".
  std::string text = "line,point,x,y\n";
  for (std::size_t l = 0; l < c.lines.size(); ++l) {
    for (std::size_t i = 0; i < c.lines[l].size(); ++i) {
      text += std::to_string(l) + "," + std::to_string(i) + "," + ExactNumber(c.lines[l][i].x) + "," +
              ExactNumber(c.lines[l][i].y) + "\n";
    }
  }
  return text;
}

class ContourCommand {
 public:
  explicit ContourCommand(CLI::App& command) {
    command.add_option("file", path_, "a stored compact function, in either format")->required();
    command.add_option("--level", level_, "the level L of the line f = L")->required();
    command.add_option("-o,--output", output_, "the file to write: .geojson or .json (GeoJSON), .csv; - for stdout")
        ->required();
    command.add_option("--format", formatName_, "geojson or csv, for -o - or to override the file's ending");
    // With the default of 2 a cell is split 4 times each way, into 16 squares.
    command.add_option("--resolution", resolution_, "split each cell 2^N times each way (default 2)")
        ->check(CLI::Range(0, cf::ContourOptions::kLargestResolution));
    command.add_option("--depth", depth_, "split undecided squares up to N times more (default 8)")
        ->check(CLI::Range(0, cf::ContourOptions::kLargestDepth));
  }

  int Run(const CommandStreams& io) const {
    // The level and the format are checked before the file is opened, so a usage error costs no
    // loading.
    const std::optional<double> level = ParseNumber(level_);
    if (!level) throw UsageError("--level " + level_ + ": not a finite number");
    const LinesFormat format = ChosenFormat();
    const StoredFunction stored = LoadStoredFunction(path_);
    std::string uncompilable;
    const std::optional<cf::CompiledFunction> compiled = CompiledOrWhyNot(stored.function, uncompilable);
    if (!compiled) throw DataError(path_ + ": " + uncompilable);
    // The two options are passed by position and are both int, so swapping them would go unnoticed
    // by the compiler.
    const cf::Contour contour = compiled->contour(*level, {resolution_, depth_});
    const std::string text = format == LinesFormat::geojson ? GeoJson(contour) : Csv(contour);
    const std::error_code failure = cf::write_file_atomically(output_, text.data(), text.size());
    if (failure) throw DataError(output_ + ": cannot write: " + failure.message());
    // An unproven topology is only a warning: the file has been written by now and the status
    // stays 0.
    if (!contour.undecided.empty()) {
      io.err << "compactfn: warning: the topology of the line is not proven in " << contour.undecided.size()
             << " squares (saddles or tangencies); they are listed in GeoJSON's \"undecided\"\n";
    }
    if (output_ == "-") return 0;  // stdout carries the lines
    std::size_t points = 0;
    for (const auto& line : contour.lines) points += line.size();
    io.out << contour.lines.size() << " lines, " << points << " points, within " << ExactNumber(contour.distance)
           << " of the level set -> " << output_ << "\n";
    return 0;
  }

 private:
  // An explicit --format wins over the file's ending: "-o a.csv --format geojson" puts GeoJSON
  // into a.csv. Standard output has no ending to go by, so there the option must be given.
  LinesFormat ChosenFormat() const {
    if (formatName_ == "geojson") return LinesFormat::geojson;
    if (formatName_ == "csv") return LinesFormat::csv;
    if (!formatName_.empty()) throw UsageError("--format " + formatName_ + ": must be geojson or csv");
    if (output_ == "-") throw UsageError("-o -: give --format geojson or csv");
    return FormatOf(output_);
  }

  std::string path_;
  std::string level_;
  std::string output_;
  std::string formatName_;
  // These two defaults are also quoted in the help texts above and must change together with them.
  int resolution_ = 2;
  int depth_ = 8;
};

}  // namespace

CommandAction AddContourCommand(CLI::App& application) {
  return AddSubcommand<ContourCommand>(application, "contour",
                                       "Write the level line f = L of a stored function as GeoJSON or CSV");
}
