// compactfn plot and approx --plot, in process: the pictures are read back (PNG pixels through
// Cairo, SVG as XML with its text, the PDF header) and checked where a fault would show.
#include <cairo.h>
#include <expat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ApproxCommand.h"
#include "CompactfnRun.h"
#include "ExpressionFunction.h"
#include "Layout.h"
#include "MapPictures.h"
#include "NodesPicture.h"
#include "Plot.h"
#include "Sampling.h"
#include "SymbolicDerivatives.h"
#include "TempPath.h"
#include "cf/Function.h"

namespace {

namespace fs = std::filesystem;
namespace plot = cf::plot;

// Most tests run the command with RunCompactfn, write pictures into a directory of their own and
// read them back. To know which pixel shows a given point, they lay out the same page on a scratch
// surface with the renderer's own axes functions and scale that frame to pixels, so size, title
// and labels must match the command's. SVG files are parsed into their texts and a count of curved
// paths, which stands for the node dots. The tests of contours and ticks at the end call the
// drawing functions directly. This helper returns a file's bytes, or an empty string if it cannot
// be opened.
std::string Contents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// A PNG file read back by Cairo.
class Png {
 public:
  // Cairo returns a surface object even when the file is missing or broken and keeps the failure
  // in its status. Tests therefore assert Read() before they look at sizes or pixels.
  explicit Png(const std::string& path) : _Surface(cairo_image_surface_create_from_png(path.c_str())) {}
  ~Png() { cairo_surface_destroy(_Surface); }
  // The destructor gives up the one reference held, so a copy would release the surface twice.
  Png(const Png&) = delete;
  Png& operator=(const Png&) = delete;

  bool Read() const { return cairo_surface_status(_Surface) == CAIRO_STATUS_SUCCESS; }
  int Width() const { return cairo_image_surface_get_width(_Surface); }
  int Height() const { return cairo_image_surface_get_height(_Surface); }
  // The pixel that covers the device point (x, y), as 8-bit channels.
  std::array<int, 3> At(double x, double y) const {
    // The stride is in bytes and may be more than four times the width, so the row is found on the
    // byte pointer before the cast to pixels. Nothing checks the range: (x, y) must lie inside the
    // picture.
    const unsigned char* row = cairo_image_surface_get_data(_Surface) +
                               cairo_image_surface_get_stride(_Surface) * static_cast<int>(std::floor(y));
    // Cairo stores a pixel as one 32-bit number in the machine's byte order. Reading it whole and
    // shifting gives red, green and blue on any machine; the top byte is ignored.
    const std::uint32_t pixel = reinterpret_cast<const std::uint32_t*>(row)[static_cast<int>(std::floor(x))];
    return {int(pixel >> 16 & 0xff), int(pixel >> 8 & 0xff), int(pixel & 0xff)};
  }

 private:
  cairo_surface_t* _Surface;
};

// Rounds to the nearest step, so 0.5 becomes 128. Cairo may round otherwise, which is why pixels
// are mostly compared with a distance of 1 allowed.
std::array<int, 3> Bytes(const plot::Colour& c) {
  return {int(std::lround(c.red * 255)), int(std::lround(c.green * 255)), int(std::lround(c.blue * 255))};
}

// The largest difference in any one channel: (10, 20, 30) and (11, 20, 28) are 2 apart.
int Distance(const std::array<int, 3>& a, const std::array<int, 3>& b) {
  return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

// One <text> element of an SVG file.
struct SvgText {
  // Taken from the attributes of the element; an absent attribute reads as 0.
  double x, y, size;
  // Set when the element has a transform attribute, which the tests take for text turned to run up
  // the page, such as the label of a y axis.
  bool upright;
  std::string text;
};

// The XML elements of an SVG file: its size, its text, and the paths outside the font definitions
// that hold curves (the dots).
struct SvgCount {
  // Stays false unless the parser accepts the whole text. The other fields may be partly filled
  // even then, so tests look at this one first.
  bool wellFormed = false;
  // Kept as written, with its unit, as in "252pt".
  std::string width;
  int curvedPaths = 0;
  // A depth and not a flag, so that the end of an inner defs element does not end the outer one.
  int definitionDepth = 0;
  std::vector<SvgText> texts;
  bool inText = false;

  std::vector<std::string> Strings() const {
    std::vector<std::string> strings;
    for (const SvgText& t : texts) strings.push_back(t.text);
    return strings;
  }
  // Finds the text anywhere inside an element. Tests that need a whole label search Strings()
  // instead.
  bool Has(const std::string& text) const {
    for (const SvgText& t : texts) {
      if (t.text.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

SvgCount CountSvg(const std::string& text) {
  SvgCount count;
  // Expat takes plain function pointers, so the lambdas capture nothing and reach the count
  // through the user data pointer.
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetUserData(parser, &count);
  XML_SetElementHandler(
      parser,
      [](void* data, const XML_Char* name, const XML_Char** attributes) {
        auto* c = static_cast<SvgCount*>(data);
        const std::string element = name;
        std::map<std::string, std::string> a;
        // Expat passes names and values alternately, ended by a null pointer. In the map a missing
        // attribute reads as an empty string, which atof turns into 0.
        for (int i = 0; attributes[i] != nullptr; i += 2) a[attributes[i]] = attributes[i + 1];
        if (element == "svg") c->width = a["width"];
        if (element == "defs") ++c->definitionDepth;
        if (element == "text") {
          c->texts.push_back({std::atof(a["x"].c_str()), std::atof(a["y"].c_str()), std::atof(a["font-size"].c_str()),
                              a.count("transform") != 0, ""});
          // Set only after the element has been added, because the character handler appends to
          // the last one.
          c->inText = true;
        }
        // Glyph outlines inside defs hold curves too, so only paths at depth 0 count. An
        // upper-case C is the path command for a cubic curve; frames, ticks and straight lines
        // have none.
        if (element == "path" && c->definitionDepth == 0 && a["d"].find('C') != std::string::npos) ++c->curvedPaths;
      },
      [](void* data, const XML_Char* name) {
        auto* c = static_cast<SvgCount*>(data);
        if (std::string(name) == "defs") --c->definitionDepth;
        if (std::string(name) == "text") c->inText = false;
      });
  XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* text, int length) {
    auto* c = static_cast<SvgCount*>(data);
    // Expat may deliver one text in several pieces, for example around an entity such as &amp;, so
    // each piece is appended.
    if (c->inText) c->texts.back().text.append(text, std::size_t(length));
  });
  // The last argument says that this is all of the input, so an element left open is an error and
  // not a wait for more.
  count.wellFormed = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return count;
}

// The page the tool makes of --size (pixels of a PNG) and --title.
plot::Page PageOf(const std::string& size, const std::string& title) {
  plot::Page page;
  // The format decides what a size without a unit means: pixels for a PNG, points for an SVG.
  plot::SetPageSize(page, size, plot::Format::png);
  // The title takes room on the page and so moves the frame. It must be the one given to the
  // command.
  page.title = title;
  return page;
}

// The frame the renderer gives a map on the page, laid out on a scratch surface, in PNG pixels.
plot::AxesMapping Laid(const plot::Page& page,
                       const std::function<plot::AxesMapping(cairo_t*, const plot::Page&)>& axesOf) {
  // One pixel is enough, since the context serves only to measure text and nothing is drawn on it.
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  cairo_t* cr = cairo_create(scratch);
  const plot::AxesMapping axes = axesOf(cr, page);
  cairo_destroy(cr);
  cairo_surface_destroy(scratch);
  // The layout is in points, 72 to the inch, and the picture in pixels. At 144 dpi a frame edge at
  // 50 points lies at pixel 100.
  const double scale = page.dpi / 72.0;
  const plot::Frame& f = axes.Area();
  // The box in data coordinates stays as it is; only the frame is scaled, so X() and Y() of the
  // result give pixels.
  return plot::AxesMapping(axes.Box(), {f.left * scale, f.top * scale, f.width * scale, f.height * scale});
}

// A directory of its own for each test, emptied before and removed after. Run is for commands that
// must succeed, ExpectRefused for those that must fail cleanly.
class Plot : public testing::Test {
 protected:
  void SetUp() override {
    _Directory = fs::path(TempPathForCurrentTest(""));
    fs::remove_all(_Directory);
    fs::create_directories(_Directory);
  }
  void TearDown() override { fs::remove_all(_Directory); }

  std::string Path(const std::string& name) const { return (_Directory / name).string(); }

  void Run(const std::vector<std::string>& arguments) const {
    const CompactfnOutcome run = RunCompactfn(arguments);
    // A failed assertion here leaves Run only, not the test that called it. Tests therefore still
    // check what they read from the files.
    ASSERT_EQ(run.status, 0) << run.err;
  }

  // One line "compactfn: ..." naming the fault, a non-zero status, and neither the picture nor a
  // temporary file left behind.
  void ExpectRefused(const std::vector<std::string>& arguments, const std::string& picture,
                     const std::string& mention) const {
    const CompactfnOutcome run = RunCompactfn(arguments);
    EXPECT_NE(run.status, 0);
    // A search from the end limited to position 0 asks whether the text starts with the prefix.
    // The next check wants the first newline to be the last character, which allows exactly one
    // line.
    EXPECT_EQ(run.err.rfind("compactfn: ", 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_NE(run.err.find(mention), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(picture));
    EXPECT_EQ(LeftoverTemporaryFiles(Path("x")), 0);
  }

 private:
  fs::path _Directory;
};

TEST_F(Plot, NodesPngHasTheSizeEachNodeItsFamilyColourAndBackgroundElsewhere) {
  // The built-in example, approximated by the command and from a stored file, under one title so
  // that both pages are laid out alike.
  Run({"approx", "-o", Path("f.cfb")});
  Run({"plot", "-o", Path("built.png"), "--size", "640x480", "--title", "nodes"});
  Run({"plot", "--in", Path("f.cfb"), "-o", Path("stored.png"), "--size", "640x480", "--title", "nodes"});
  const cf::Result<cf::Function> stored = cf::load(Path("f.cfb"));
  ASSERT_TRUE(stored);
  // The nodes come from the stored function and serve both pictures: the command's own
  // approximation must give the same ones.
  const plot::NodesPicture nodes = plot::NodesOf(stored->root());
  const plot::AxesMapping axes = Laid(PageOf("640x480", "nodes"), [&](cairo_t* cr, const plot::Page& page) {
    return plot::NodesAxes(cr, page, nodes);
  });

  // Some of its 25 nodes, one family at a time. They lie at least a quarter of the rectangle apart,
  // so that no dot hides another.
  struct Node {
    double x, y;
    plot::NodeFamily family;
    int level;
  };
  // The levels matter because NodeColour depends on the family and the level: two centre nodes of
  // levels 1 and 2 are looked up separately.
  const Node known[] = {{-1.0, 0.0, plot::NodeFamily::Corners, 1},   {1.0, 1.0, plot::NodeFamily::Corners, 1},
                        {-1.0, 0.5, plot::NodeFamily::WestEast, 1},  {1.0, 0.25, plot::NodeFamily::WestEast, 2},
                        {0.0, 0.0, plot::NodeFamily::SouthNorth, 1}, {-0.25, 1.0, plot::NodeFamily::SouthNorth, 3},
                        {0.0, 0.5, plot::NodeFamily::Center, 1},     {0.5, 0.5, plot::NodeFamily::Center, 2}};
  for (const char* name : {"built.png", "stored.png"}) {
    const Png png(Path(name));
    ASSERT_TRUE(png.Read()) << name;
    EXPECT_EQ(png.Width(), 640);
    EXPECT_EQ(png.Height(), 480);
    for (const Node& node : known) {
      const plot::Colour expected = plot::NodeColour(node.family, node.level);
      // A distance of 1 allows for rounding a colour to 8 bits. The background below is pure white
      // and is compared exactly.
      EXPECT_LE(Distance(png.At(axes.X(node.x), axes.Y(node.y)), Bytes(expected)), 1)
          << name << ": node at (" << node.x << ", " << node.y << ")";
    }
    // Inside cells that no outline crosses: the background.
    for (const auto& [x, y] : {std::pair{-0.75, 0.75}, std::pair{0.25, 0.25}, std::pair{0.8, 0.1}}) {
      EXPECT_EQ(png.At(axes.X(x), axes.Y(y)), (std::array<int, 3>{255, 255, 255})) << name << ": " << x << ", " << y;
    }
  }
}

TEST_F(Plot, ErrorMapIsHottestAtTheOneWorstSpot) {
  // g reproduces x*y closely; f adds a narrow bump at (0.3, 0.7), which g does not know of.
  Run({"approx", "--f", "x*y", "--rect", "0,1,0,1", "--tol", "1e-4", "-o", Path("g.cfb")});
  const std::string picture = Path("error.png");
  // The bump is 0.01 high, a hundred times the tolerance of g, so it outweighs the error of g. It
  // falls to 1/e at a distance of about 0.06, which leaves one narrow peak.
  const std::string bumped = "x*y + 0.01*exp(-300*((x-0.3)^2 + (y-0.7)^2))";
  Run({"plot", "--kind", "error", "--in", Path("g.cfb"), "--f", bumped, "-o", picture, "--size", "900x700", "--title",
       "e"});
  const Png png(picture);
  ASSERT_TRUE(png.Read());
  // The layout of the same map: its bar's decades come from the same errors.
  const cf::Result<cf::Function> g = cf::load(Path("g.cfb"));
  ASSERT_TRUE(g);
  const cf::ExpressionFunction fOfX(cf::DeriveAll(bumped));
  plot::ErrorPicture errors;
  // Builds the errors as the command does, from f and the samples of g on the default grid,
  // because the labels of the bar depend on them and their width moves the frame.
  errors.errors =
      plot::SampleErrors(fOfX, &LUMMathFunctionXY::Eval,
                         plot::SampleCompact(g->root(), plot::defaultGrid, cf::Derivative::value, "g"), "e");
  errors.worst = plot::Largest(errors.errors);
  errors.tolerance = std::numeric_limits<double>::quiet_NaN();  // a stored g keeps no tolerance
  errors.caption = "|f - g|";
  const plot::AxesMapping axes = Laid(PageOf("900x700", "e"), [&](cairo_t* cr, const plot::Page& page) {
    return plot::ErrorMapAxes(cr, page, errors);
  });

  // The colour map's hottest colour is its lightest; marks and labels are not colours of the map.
  std::vector<std::array<int, 3>> map;
  // The palette is sampled at 256 places, so that a pixel can be traced back to its rank on the
  // map.
  for (int k = 0; k <= 255; ++k) map.push_back(Bytes(plot::MapColour(k / 255.0)));
  // Near its top the bump is flat enough for a few cells to share the hottest colour: their middle.
  int hottest = -1;
  double sumX = 0.0, sumY = 0.0, count = 0.0;
  const plot::Frame& f = axes.Area();
  // Two pixels are left out at each edge, where the frame line blends with the map.
  for (int y = int(f.top) + 2; y < int(f.top + f.height) - 2; ++y) {
    for (int x = int(f.left) + 2; x < int(f.left + f.width) - 2; ++x) {
      const std::array<int, 3> pixel = png.At(x + 0.5, y + 0.5);
      // Goes from the hottest palette entry down to the best rank so far, and the first match
      // decides. With a best rank of 250, a pixel that matches 253 starts the sums anew, one that
      // matches 250 is added, and one that matches only 249 is passed over.
      for (int k = 255; k >= hottest && k >= 0; --k) {
        if (Distance(pixel, map[k]) > 1) continue;
        // The commas make this one statement, so the sums are reset only when a hotter rank is
        // found. The pixel that found it is then added below.
        if (k > hottest) hottest = k, sumX = sumY = count = 0.0;
        sumX += x + 0.5, sumY += y + 0.5, count += 1.0;
        break;
      }
    }
  }
  // Guards the divisions: without any pixel of the palette there is no middle to compare.
  ASSERT_GT(count, 0.0);
  EXPECT_NEAR(sumX / count, axes.X(0.3), 3.0);
  EXPECT_NEAR(sumY / count, axes.Y(0.7), 3.0);
}

TEST_F(Plot, SvgIsXmlWithOneDotPerNodeAndPdfIsPdf) {
  Run({"plot", "-o", Path("nodes.svg")});
  const SvgCount svg = CountSvg(Contents(Path("nodes.svg")));
  EXPECT_TRUE(svg.wellFormed);
  // The built-in example has 25 nodes, and each dot is a circle drawn as one path with curves.
  EXPECT_EQ(svg.curvedPaths, 25);

  Run({"plot", "-o", Path("nodes.pdf")});
  EXPECT_EQ(Contents(Path("nodes.pdf")).rfind("%PDF-", 0), 0u);
}

// Every kind in every format: a PNG of the size asked for, an SVG that is XML, a PDF.
class PlotKinds : public Plot, public testing::WithParamInterface<std::string> {};

// The lambda puts the output path before the options of the kind, so that the three runs differ in
// the path alone.
TEST_P(PlotKinds, WritesEveryFormat) {
  const std::vector<std::string> kind = {"--kind", GetParam(), "--size", "400x300"};
  auto with = [&](const std::string& path) {
    std::vector<std::string> arguments = {"plot", "-o", path};
    arguments.insert(arguments.end(), kind.begin(), kind.end());
    return arguments;
  };
  Run(with(Path("p.png")));
  const Png png(Path("p.png"));
  ASSERT_TRUE(png.Read());
  EXPECT_EQ(png.Width(), 400);
  EXPECT_EQ(png.Height(), 300);
  // The extension in capitals must choose the format as well; that the result parses as XML shows
  // that it did.
  Run(with(Path("p.SVG")));
  EXPECT_TRUE(CountSvg(Contents(Path("p.SVG"))).wellFormed);
  Run(with(Path("p.pdf")));
  EXPECT_EQ(Contents(Path("p.pdf")).rfind("%PDF-", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Plot, PlotKinds, testing::Values("nodes", "error", "value", "surface"));

TEST_F(Plot, SurfaceIsShadedAcrossMuchOfThePicture) {
  const std::string picture = Path("torus.png");
  Run({"plot", "--kind", "surface", "--size", "900x700", "-o", picture});
  const Png png(picture);
  ASSERT_TRUE(png.Read());
  int covered = 0;
  std::set<std::array<int, 3>> shades;
  for (int y = 0; y < png.Height(); ++y) {
    for (int x = 0; x < png.Width(); ++x) {
      const std::array<int, 3> pixel = png.At(x + 0.5, y + 0.5);
      // Anything that is not pure white counts, axes and labels included. The bound of an eighth
      // of the page is therefore set far above what lines and text could cover.
      if (pixel == std::array<int, 3>{255, 255, 255}) continue;
      ++covered;
      shades.insert(pixel);
    }
  }
  // The torus patch fills about a sixth of the page beside its axes and bar; its faces turn through
  // many shades.
  EXPECT_GT(covered, png.Width() * png.Height() / 8);
  // A surface filled with one colour would give few shades beyond those at the smoothed edges of
  // lines and text.
  EXPECT_GT(shades.size(), 50u);
}

TEST_F(Plot, ApproxLeavesTheNodesPictureBesideItsReport) {
  const std::string picture = Path("f.png");
  const CompactfnOutcome run = RunCompactfn({"approx", "--plot", picture});
  ASSERT_EQ(run.status, 0) << run.err;
  // The report must still go to standard output when a picture is written too.
  EXPECT_NE(run.out.find("nodes"), std::string::npos);
  const Png png(picture);
  ASSERT_TRUE(png.Read());
  // The default page: a journal column wide, no higher than the map of [-1, 1] x [0, 1] needs.
  const plot::Page page;
  // The width is the page's own, converted to pixels. The height must be smaller than the default
  // page's, because the page is cut to the map.
  EXPECT_EQ(png.Width(), plot::PixelsOf(page.width, page.dpi));
  EXPECT_LT(png.Height(), plot::PixelsOf(page.height, page.dpi));
}

TEST_F(Plot, BadRequestsGiveOneLineAndNoFile) {
  // This file serves as the input of several cases, and in one as a path component: nothing can be
  // created below a regular file.
  Run({"approx", "--f", "x*y", "--rect", "0,1,0,1", "-o", Path("g.cfb")});
  const std::string picture = Path("x.png");
  struct Case {
    std::vector<std::string> arguments;
    std::string picture;
    std::string mention;
  };
  // The cases cover options that contradict each other and numbers out of range. At 600 dpi
  // 40x30in would be 24000 x 18000 pixels. Hexadecimal forms such as 0x3e8 (1000) or 0x1p3 (8) are
  // refused too, though the C number functions would read them.
  const Case cases[] = {
      {{"plot", "-o", Path("x.gif")}, Path("x.gif"), "unknown picture format"},
      {{"approx", "--plot", Path("x.gif")}, Path("x.gif"), "unknown picture format"},
      {{"plot", "-o", Path("g.cfb") + "/x.png"}, Path("g.cfb") + "/x.png", "cannot write"},
      {{"plot", "-o", Path("none") + "/x.png"}, Path("none") + "/x.png", "cannot write"},
      {{"plot", "--kind", "error", "--in", Path("g.cfb"), "-o", picture}, picture, "needs f"},
      {{"plot", "--kind", "error", "--what", "dxx", "-o", picture}, picture, "--what dxx"},
      {{"plot", "--in", Path("g.cfb"), "--f", "x", "-o", picture}, picture, "--f with --in"},
      {{"plot", "--kind", "error", "--in", Path("g.cfb"), "--f", "x", "--tol", "1", "-o", picture},
       picture,
       "--rect and --tol"},
      {{"plot", "--kind", "error", "--in", Path("g.cfb"), "--f", "sqrt(x - 0.6)", "-o", picture},
       picture,
       "f is NaN at (0, 0)"},
      {{"plot", "--size", "900", "-o", picture}, picture, "the size must be WxH"},
      {{"plot", "--size", "100000x700", "-o", picture}, picture, "the size must be WxH"},
      {{"plot", "--size", "3x2ft", "-o", picture}, picture, "the size must be WxH"},
      {{"plot", "--size", "0.5x2in", "-o", picture}, picture, "the size must be WxH"},
      {{"plot", "--size", "-3x2in", "-o", picture}, picture, "the size must be WxH"},
      {{"plot", "--size", "40x30in", "--dpi", "600", "-o", picture}, picture, "the size must be WxH"},
      {{"plot", "--size", "20000x3", "-o", Path("x.svg")}, Path("x.svg"), "the size must be WxH"},
      {{"plot", "--dpi", "5", "-o", picture}, picture, "--dpi"},
      {{"plot", "--font-size", "100", "-o", picture}, picture, "--font-size"},
      {{"plot", "--aspect", "square", "-o", picture}, picture, "--aspect"},
      {{"plot", "--kind", "value", "--nodes", "-o", picture}, picture, "--nodes goes with --kind surface"},
      {{"plot", "--kind", "surface", "--f", "x", "--x", "x", "-o", picture}, picture, "z = g(x, y)"},
      {{"plot", "--kind", "surface", "--what", "dx", "-o", picture}, picture, "--what colours the surface z = g"},
      {{"plot", "--kind", "nodes", "--what", "dx", "-o", picture}, picture, "--what goes with"},
      {{"plot", "--kind", "nodes", "--x", "x", "-o", picture}, picture, "--kind surface"},
      {{"plot", "--kind", "surface", "--x", "x", "-o", picture}, picture, "--x, --y and --z go together"},
      {{"plot", "--kind", "surface", "--view", "nan,30", "-o", picture}, picture, "--view"},
      {{"plot", "--kind", "surface", "--view", "0x1p3,30", "-o", picture}, picture, "--view"},
      {{"plot", "--kind", "value", "--grid", "0x10", "-o", picture}, picture, "--grid must be a whole number"},
      {{"plot", "--kind", "value", "--grid", "2.5", "-o", picture}, picture, "--grid must be a whole number"},
      {{"plot", "--size", "0x3e8x700", "-o", picture}, picture, "the size must be WxH"},
      {{"plot", "--kind", "surface", "--grid", "4000", "-o", picture}, picture, "--grid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mention);
    // Most cases name the same picture, but those with a bad extension or folder name their own,
    // so the path to check comes with the case.
    ExpectRefused(c.arguments, c.picture, c.mention);
  }
}

TEST_F(Plot, DataErrorRefusalsGiveOneLineTheirStatusAndNoFile) {
  Run({"approx", "--f", "x*y", "--rect", "0,1,0,1", "-o", Path("g.cfb")});
  const std::string picture = Path("x.png");
  // Writes a small file and returns its path, so that a case can make its input where it is
  // listed. The stream is a temporary and is closed before the path is returned.
  auto file = [&](const std::string& name, const std::string& text) {
    std::ofstream(Path(name)) << text;
    return Path(name);
  };
  // The first line holds the x coordinates after an empty corner cell, and each later line starts
  // with its y. Here g(0, 0) is to be 1, g(1, 0) 2, g(0, 1) 3 and g(1, 1) 4.
  const std::string good = file("good.csv", ",0,1\n0,1,2\n1,3,4\n");
  // Ends with --data, so the file must be the next argument; the helper below appends it before
  // any further options.
  const std::vector<std::string> errorOf = {"plot", "--kind", "error", "--in", Path("g.cfb"), "-o", picture, "--data"};
  auto with = [&](const std::string& data, std::vector<std::string> more = {}) {
    std::vector<std::string> arguments = errorOf;
    arguments.push_back(data);
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
  };
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string mention;
  };
  // Status 2 is for options that do not go together or are missing, status 1 for data that cannot
  // be read or used. plain.csv has no axes and so needs --rect, which is an error of the options.
  const Case cases[] = {
      {{"plot", "--kind", "value", "--in", Path("g.cfb"), "--data", good, "-o", picture}, 2, "--data goes with"},
      {{"plot", "--kind", "error", "--data", good, "-o", picture}, 2, "--data needs"},
      {with(good, {"--f", "x"}), 2, "--f and --data"},
      {with(good, {"--grid", "50"}), 2, "--grid and --data"},
      {with(good, {"--what", "dx"}), 2, "the data hold values only"},
      {with(good, {"--rect", "0,1,0,1"}), 2, "--rect is not wanted"},
      {with(file("plain.csv", "1,2\n3,4\n")), 2, "give --rect"},
      {with(Path("none.csv")), 1, "cannot read"},
      {with(file("ragged.csv", ",0,1\n0,1,2\n1,3\n")), 1, "2 cells where line 1 has 3"},
      {with(file("word.csv", ",0,1\n0,1,a\n1,3,4\n")), 1, "cell 3 is not a number: \"a\""},
      {with(file("wide.csv", ",0,2\n0,1,2\n1,3,4\n")), 1, "beyond the function's rectangle"},
      {with(file("holes.csv", ",0,1\n0,nan,nan\n1,nan,nan\n")), 1, "every sample"},
      {with(file("inf.csv", ",0,1\n0,1,inf\n1,3,4\n")), 1, "cell 3 is not a number: \"inf\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mention);
    ExpectRefused(c.arguments, picture, c.mention);
    // ExpectRefused asks only for a status other than 0, so the command is run again for the exact
    // one.
    EXPECT_EQ(RunCompactfn(c.arguments).status, c.status);
  }
}

TEST_F(Plot, ApproxReportsThePictureItWrote) {
  const std::string picture = Path("f.svg");
  const CompactfnOutcome text = RunCompactfn({"approx", "--plot", picture});
  ASSERT_EQ(text.status, 0) << text.err;
  // The size is taken from the file on disk, so the report must be made from the finished file and
  // not from a count taken before the end.
  const std::string line =
      "written        " + picture + " (svg, " + std::to_string(fs::file_size(picture)) + " bytes)\n";
  EXPECT_NE(text.out.find(line), std::string::npos) << text.out;
  const CompactfnOutcome json = RunCompactfn({"approx", "--plot", Path("f.png"), "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  // The text includes line breaks and indentation, so a change in the layout of the JSON shows
  // here as well.
  const std::string entry =
      "\"plot\": {\n    \"path\": \"" + Path("f.png") +
      "\",\n    \"format\": \"png\",\n    \"file_bytes\": " + std::to_string(fs::file_size(Path("f.png")));
  EXPECT_NE(json.out.find(entry), std::string::npos) << json.out;
}

TEST_F(Plot, AFailedPlotKeepsTheEarlierPicture) {
  const std::string picture = Path("x.png");
  Run({"plot", "-o", picture});
  const std::string before = Contents(picture);
  // sqrt(x) is NaN for the negative x of the built-in rectangle, so the command fails on the
  // values and not on its arguments. The picture that was there must stay byte for byte.
  const CompactfnOutcome run = RunCompactfn({"plot", "--kind", "value", "--f", "sqrt(x)", "-o", picture});
  EXPECT_NE(run.status, 0);
  EXPECT_EQ(Contents(picture), before);
  EXPECT_EQ(LeftoverTemporaryFiles(picture), 0);
}

TEST_F(Plot, ConstantAndNearlyConstantMapsAreOneColourWithOneLabelledTick) {
  // Values equal, or a few rounding steps apart: the bar's ticks once counted past 2^53.
  const std::vector<std::vector<std::string>> functions = {
      {"--f", "1"}, {"--f", "x", "--what", "dx"}, {"--f", "1+1e-16*x"}, {"--f", "-1e-300"}};
  for (const std::vector<std::string>& f : functions) {
    SCOPED_TRACE(f[1]);
    std::vector<std::string> arguments = {"plot", "--kind", "value", "--title", "t", "--size", "600x400"};
    arguments.insert(arguments.end(), f.begin(), f.end());
    // The copy is taken before -o is added, so both commands draw the same map and differ only in
    // the output.
    std::vector<std::string> svgArguments = arguments;
    arguments.insert(arguments.end(), {"-o", Path("c.png")});
    svgArguments.insert(svgArguments.end(), {"-o", Path("c.svg")});
    const auto start = std::chrono::steady_clock::now();
    Run(arguments);
    Run(svgArguments);
    // The limit is generous for two small pictures. It is there to catch a loop over ticks that
    // makes no progress when the step is lost in rounding.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));

    // The bar's labels are the texts right of the map's own: exactly one of them a number.
    const SvgCount svg = CountSvg(Contents(Path("c.svg")));
    ASSERT_TRUE(svg.wellFormed);
    double mapRight = 0.0;
    for (const SvgText& t : svg.texts) {
      // The y axis may have a "1.0" as well, so the largest x is kept. The bar cannot be mistaken
      // for it, because a lone value 1 is labelled "1".
      if (t.text == "1.0" && !t.upright) mapRight = std::max(mapRight, t.x);  // the last x tick
    }
    int barLabels = 0;
    for (const SvgText& t : svg.texts) {
      // The 20 units keep the last x tick itself out of the count. Turned texts are skipped, as
      // they are captions and not tick labels.
      if (!t.upright && t.x > mapRight + 20 && t.text.find_first_of("0123456789") != std::string::npos) ++barLabels;
    }
    EXPECT_EQ(barLabels, 1) << testing::PrintToString(svg.Strings());

    // Every sample takes the bar's middle colour.
    const Png png(Path("c.png"));
    ASSERT_TRUE(png.Read());
    // A range of no width gives no position on the map, so the middle is the colour expected.
    const std::array<int, 3> middle = Bytes(plot::MapColour(0.5));
    int flat = 0;
    for (int y = 0; y < png.Height(); ++y) {
      // The comparison adds 1 or 0, so the sum is the number of pixels in that colour.
      for (int x = 0; x < png.Width(); ++x) flat += Distance(png.At(x + 0.5, y + 0.5), middle) <= 1;
    }
    EXPECT_GT(flat, png.Width() * png.Height() / 6);
  }
}

TEST_F(Plot, EveryKindFinishesOnFlatAndSubUlpRanges) {
  // Constant heights and errors, and rectangles a few units in the last place wide or far from
  // square: each a picture, soon.
  const std::vector<std::vector<std::string>> requests = {
      {"--kind", "surface", "--f", "1"},
      {"--kind", "error", "--f", "1"},
      {"--kind", "nodes", "--f", "1"},
      {"--kind", "value", "--f", "x", "--rect", "1,1.000000000000001,0,1"},
      {"--kind", "surface", "--f", "x", "--rect", "1,1.000000000000001,0,1"},
      {"--kind", "nodes", "--f", "x*y", "--rect", "0,1e-15,0,1"},
      {"--kind", "error", "--f", "x*y", "--rect", "0,1e6,0,1e-6", "--aspect", "auto"},
  };
  for (const std::vector<std::string>& request : requests) {
    SCOPED_TRACE(testing::PrintToString(request));
    std::vector<std::string> arguments = {"plot", "-o", Path("e.png")};
    arguments.insert(arguments.end(), request.begin(), request.end());
    const auto start = std::chrono::steady_clock::now();
    Run(arguments);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_TRUE(Png(Path("e.png")).Read());
  }
}

// The run of pixels of one colour through (x, y) along a row (or column): its first and last pixel.
std::pair<int, int> RunThrough(const Png& png, int x, int y, bool row, const std::array<int, 3>& colour) {
  // The index k runs along the row or the column, whichever is followed, and the pixel is read at
  // its centre.
  auto same = [&](int k) { return Distance(row ? png.At(k + 0.5, y + 0.5) : png.At(x + 0.5, k + 0.5), colour) <= 1; };
  // The pixel (x, y) is taken to have the colour already. Both ends are inclusive, so a run is
  // last - first + 1 pixels long.
  int first = row ? x : y, last = first;
  const int end = row ? png.Width() : png.Height();
  while (first > 0 && same(first - 1)) --first;
  while (last + 1 < end && same(last + 1)) ++last;
  return {first, last};
}

TEST_F(Plot, MapsKeepTheRectanglesAspectUnlessAskedToFillThePage) {
  // A flat map, so that the drawn rectangle is one colour from edge to edge.
  struct Case {
    std::string rect, aspect;
    double widthOverHeight;  // NaN: whatever fills the page
  };
  // The first and last cases differ in --aspect alone, which shows that the option and not the
  // rectangle decides.
  const Case cases[] = {{"0,4,0,1", "equal", 4.0},
                        {"0,1,0,2", "equal", 0.5},
                        {"-1,1,0,1", "equal", 2.0},
                        {"0,4,0,1", "auto", std::nan("")}};
  const std::array<int, 3> middle = Bytes(plot::MapColour(0.5));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rect + " " + c.aspect);
    Run({"plot", "--kind", "value", "--f", "2", "--rect", c.rect, "--aspect", c.aspect, "--size", "900x700", "-o",
         Path("m.png")});
    const Png png(Path("m.png"));
    ASSERT_TRUE(png.Read());
    // The map is the leftmost run of its colour along the middle row.
    int x = 0;
    // The map crosses the middle row of the page in each case, whatever the size of its margins.
    const int y = png.Height() / 2;
    while (x < png.Width() && Distance(png.At(x + 0.5, y + 0.5), middle) > 1) ++x;
    // Without this check a map in another colour would send RunThrough to a pixel outside the
    // picture.
    ASSERT_LT(x, png.Width());
    const auto [left, right] = RunThrough(png, x, y, true, middle);
    // The column is taken through the middle of the row's run, away from the frame lines at the
    // sides.
    const auto [top, bottom] = RunThrough(png, (left + right) / 2, y, false, middle);
    const double ratio = double(right - left + 1) / (bottom - top + 1);
    if (std::isnan(c.widthOverHeight)) {
      EXPECT_LT(ratio, 3.0);  // a 4:1 rectangle stretched to the page
    } else {
      // Two percent allows for edges that fall between pixels and for the pixels the frame line
      // covers.
      EXPECT_NEAR(ratio, c.widthOverHeight, 0.02 * c.widthOverHeight);
    }
  }
}

TEST_F(Plot, SizesArePhysicalForPrintAndPixelsForPng) {
  struct Case {
    std::vector<std::string> options;
    std::string file;
    int width, height;  // pixels of a PNG
    std::string svgWidth;
  };
  // Physical sizes become pixels through the dpi: 89 mm at 254 dpi is 89 / 25.4 * 254 = 890, and
  // 252 pt at 144 dpi is 252 / 72 * 144 = 504. An SVG keeps points: 3.5 in is 252 pt, 10 cm is 10
  // / 2.54 * 72 = 283.464567 pt, and a size without a unit is already in points.
  const Case cases[] = {
      {{"--size", "3.5x2in", "--dpi", "100"}, "p.png", 350, 200, ""},
      {{"--size", "89x50.8mm", "--dpi", "254"}, "p.png", 890, 508, ""},
      {{"--size", "640x480"}, "p.png", 640, 480, ""},
      {{"--size", "252x144pt", "--dpi", "144"}, "p.png", 504, 288, ""},
      {{"--size", "3.5x2in"}, "p.svg", 0, 0, "252pt"},
      {{"--size", "300x200"}, "p.svg", 0, 0, "300pt"},
      {{"--size", "10x5cm"}, "p.svg", 0, 0, "283.464567pt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    std::vector<std::string> arguments = {"plot", "--kind", "value", "-o", Path(c.file)};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    Run(arguments);
    // An empty svgWidth marks the PNG cases, whose pixels are compared; the others compare the
    // width attribute as text, unit included.
    if (c.svgWidth.empty()) {
      const Png png(Path(c.file));
      ASSERT_TRUE(png.Read());
      EXPECT_EQ(png.Width(), c.width);
      EXPECT_EQ(png.Height(), c.height);
    } else {
      EXPECT_EQ(CountSvg(Contents(Path(c.file))).width, c.svgWidth);
    }
  }
}

// Every text of an SVG as a box on its page, measured in the font it is set in.
struct TextBox {
  // In the coordinates of the page, where y grows downwards and top is the smaller number.
  double left, top, right, bottom;
};
// Sets the font through the renderer's own UseFont at the size read from the SVG, so the widths
// are those the layout worked with. The height comes from the font and not from the letters, which
// makes the box the same for any text of that size.
TextBox BoxOf(const SvgText& t) {
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  cairo_t* cr = cairo_create(scratch);
  plot::Page page;
  page.fontSize = t.size;
  plot::UseFont(cr, page);
  cairo_font_extents_t font;
  cairo_font_extents(cr, &font);
  const double width = plot::TextWidth(cr, t.text);
  cairo_destroy(cr);
  cairo_surface_destroy(scratch);
  // Turned text runs upwards from (x, y), so its width goes to the top and its ascent to the left.
  // At (20, 100) with width 30, ascent 9 and descent 3 the box is 11 to 23 across and 70 to 100
  // down.
  if (t.upright) return {t.x - font.ascent, t.y - width, t.x + font.descent, t.y};
  return {t.x, t.y - font.ascent, t.x + width, t.y + font.descent};
}

TEST_F(Plot, SvgTextIsTextAndStaysInsideThePage) {
  Run({"approx", "--f", "x*y", "--rect", "0,1,0,1", "--tol", "1e-3", "-o", Path("g.cfb")});
  // Chosen to strain the margins: a larger font, a narrow page, a title too long for one line, and
  // a surface seen from another side.
  const std::vector<std::vector<std::string>> requests = {
      {"--kind", "nodes"},
      {"--kind", "nodes", "--in", Path("g.cfb"), "--font-size", "11"},
      {"--kind", "error", "--f", "exp(-30*((x-0.4)^2+(y-0.6)^2))", "--tol", "1e-4"},
      {"--kind", "value", "--f", "sin(3*x)*cos(2*y)", "--rect", "0,4,0,1", "--size", "2x3in"},
      {"--kind", "value", "--title",
       "a title much longer than a journal column is wide, so that it has to be "
       "wrapped onto lines of its own"},
      {"--kind", "surface"},
      {"--kind", "surface", "--f", "x*y", "--view", "-60,20"},
  };
  for (const std::vector<std::string>& request : requests) {
    SCOPED_TRACE(testing::PrintToString(request));
    std::vector<std::string> arguments = {"plot", "-o", Path("t.svg"), "--xlabel", "x (m)", "--ylabel", "y (m)"};
    arguments.insert(arguments.end(), request.begin(), request.end());
    Run(arguments);
    const std::string text = Contents(Path("t.svg"));
    const SvgCount svg = CountSvg(text);
    ASSERT_TRUE(svg.wellFormed);
    // Cairo writes glyphs as symbol elements when it draws text as outlines. Such a file would
    // have no text to search or edit.
    EXPECT_EQ(text.find("<symbol"), std::string::npos) << "glyph outlines";
    // A parametric surface's axes are its coordinates X, Y and Z; a height surface names only x.
    const bool parametric = request.size() == 2 && request[1] == "surface";
    EXPECT_TRUE(svg.Has("x (m)") || parametric);
    EXPECT_TRUE(svg.Has("y (m)") || request[1] == "surface");
    const double width = std::atof(svg.width.c_str());
    // The first height attribute belongs to the svg element itself. The 8 skips height=" and atof
    // stops at the unit.
    const std::size_t heightAt = text.find("height=\"");
    const double height = std::atof(text.c_str() + heightAt + 8);
    for (const SvgText& t : svg.texts) {
      const TextBox box = BoxOf(t);
      // One unit of margin on each side, so that text which only touches the edge fails too.
      EXPECT_GT(box.left, 1.0) << t.text;
      EXPECT_GT(box.top, 1.0) << t.text;
      EXPECT_LT(box.right, width - 1.0) << t.text;
      EXPECT_LT(box.bottom, height - 1.0) << t.text;
    }
  }
}

TEST_F(Plot, TitlesSayWhatWasDrawnAndTheTolerance) {
  Run({"approx", "--f", "x*y", "--rect", "0,1,0,1", "--tol", "1e-3", "-o", Path("g.cfb")});
  struct Case {
    std::vector<std::string> request;
    std::vector<std::string> mentions;
  };
  // Each case lists the pieces its text must contain. For input that is not valid UTF-8 one
  // replacement character, the bytes EF BF BD, is expected for each bad byte, while accented
  // letters and an emoji pass unchanged.
  const Case cases[] = {
      // A stored function keeps no tolerance, only its quantum.
      {{"--kind", "nodes", "--in", Path("g.cfb")}, {"g.cfb: quantum "}},
      {{"--kind", "nodes", "--f", "x*y", "--tol", "1e-3"}, {"x*y: tolerance 0.001, quantum "}},
      {{"--kind", "value", "--in", Path("g.cfb")}, {"g = ", "g.cfb, quantum "}},
      {{"--kind", "error", "--in", Path("g.cfb"), "--f", "x*y"}, {"worst |f - g|"}},
      {{"--kind", "error", "--f", "x*y", "--tol", "1e-3"}, {"worst |f - g|", "tol"}},
      {{"--kind", "surface", "--in", Path("g.cfb")}, {"z = g(x, y)", "g.cfb", "view 35, 30 degrees"}},
      {{"--kind", "value", "--title", "Figure 3"}, {"Figure 3"}},
      {{"--kind", "value", "--title", ""}, {}},
      // Text XML would take for markup, and bytes that are no UTF-8, are kept as text.
      {{"--kind", "value", "--title", "a < b & \"c\" > d \xff"}, {"a < b & \"c\" > d \xEF\xBF\xBD"}},
      {{"--kind", "nodes", "--title", "\xED\xA0\x80 \xE0\x80\x80 \xC3\xA9t\xC3\xA9 \xF0\x9F\x99\x82"},
       {"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD \xC3\xA9t\xC3\xA9 "
        "\xF0\x9F\x99\x82"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.request));
    std::vector<std::string> arguments = {"plot", "-o", Path("t.svg")};
    arguments.insert(arguments.end(), c.request.begin(), c.request.end());
    Run(arguments);
    const SvgCount svg = CountSvg(Contents(Path("t.svg")));
    std::string all;
    // The pieces are joined with spaces, so a phrase is still found when the title was wrapped
    // between two of its words.
    for (const std::string& t : svg.Strings()) all += t + " ";
    for (const std::string& mention : c.mentions) EXPECT_NE(all.find(mention), std::string::npos) << all;
    // No title is asked for: no text but the axes' and the bar's, and none at the top.
    if (c.mentions.empty()) {
      // Tick labels such as "-1.0" are shorter than five bytes, and turned texts are captions.
      // Anything longer that lies flat would be a title.
      for (const SvgText& t : svg.texts) EXPECT_TRUE(t.text.size() < 5 || t.upright) << t.text;
    }
  }
}

TEST_F(Plot, NodesLegendListsTheFamiliesPresentWithTheirLevels) {
  // x*y on the unit square refines no West/East or South/North tree at this tolerance; the example does.
  struct Case {
    std::vector<std::string> function;
  };
  // The empty list lets approx take its built-in example.
  const Case cases[] = {{{"--f", "x*y", "--rect", "0,1,0,1", "--tol", "0.5"}}, {{}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.function));
    std::vector<std::string> arguments = {"approx", "-o", Path("g.cfb")};
    arguments.insert(arguments.end(), c.function.begin(), c.function.end());
    Run(arguments);
    Run({"plot", "--in", Path("g.cfb"), "-o", Path("n.svg")});
    const cf::Result<cf::Function> g = cf::load(Path("g.cfb"));
    ASSERT_TRUE(g);
    // The expected legend is derived from the stored nodes, under the names the renderer uses. A
    // family gets an entry only when a node of it is visited, so presence in the map means
    // presence in the function.
    std::map<std::string, int> deepest;
    cf::visit_nodes(g->root(), [&](const cf::PlacedNode& node) {
      int& level = deepest[plot::FamilyName(plot::FamilyOfSlot(node.slot))];
      level = std::max(level, node.level);
    });
    const SvgCount svg = CountSvg(Contents(Path("n.svg")));
    const std::vector<std::string> texts = svg.Strings();
    for (int family = 0; family < plot::nodeFamilyCount; ++family) {
      const std::string name = plot::FamilyName(plot::NodeFamily(family));
      // Compares whole labels. A family without nodes must be missing from the legend, just as one
      // with nodes must be in it.
      const bool listed = std::find(texts.begin(), texts.end(), name) != texts.end();
      EXPECT_EQ(listed, deepest.count(name) != 0) << name;
    }
    for (const auto& [name, level] : deepest) {
      // A family with a deepest level of 3 reads "levels 1-3", one with no refinement "level 1".
      const std::string levels = level == 1 ? "level 1" : "levels 1-" + std::to_string(level);
      EXPECT_NE(std::find(texts.begin(), texts.end(), levels), texts.end()) << name << " " << levels;
    }
  }
}

TEST_F(Plot, SurfaceOfOneFunctionIsItsHeightAndMarksNodesOnlyWhenAsked) {
  Run({"approx", "--f", "exp(-8*(x^2+y^2))", "--tol", "1e-2", "-o", Path("g.cfb")});
  const cf::Result<cf::Function> g = cf::load(Path("g.cfb"));
  ASSERT_TRUE(g);
  Run({"plot", "--kind", "surface", "--in", Path("g.cfb"), "-o", Path("s.svg")});
  Run({"plot", "--kind", "surface", "--in", Path("g.cfb"), "--nodes", "-o", Path("marked.svg")});
  const SvgCount plain = CountSvg(Contents(Path("s.svg")));
  const SvgCount marked = CountSvg(Contents(Path("marked.svg")));
  // The faces of the surface are straight-edged, so curves come from dots alone. With --nodes
  // there must be one for each node of the function, none left out.
  EXPECT_EQ(plain.curvedPaths, 0);
  EXPECT_EQ(marked.curvedPaths, int(g->node_count()));
  // The axes are named and the heights' bar is captioned by g.
  for (const char* name : {"x", "y", "g"}) EXPECT_TRUE(plain.Has(name)) << name;
  // Coloured by a derivative, the bar says which.
  Run({"plot", "--kind", "surface", "--in", Path("g.cfb"), "--what", "dx", "-o", Path("dx.svg")});
  EXPECT_TRUE(CountSvg(Contents(Path("dx.svg"))).Has("dg/dx"));
  // The picture without --what must not carry the caption, or the check above would prove nothing.
  EXPECT_FALSE(plain.Has("dg/dx"));
}

// Samples of sin(3x) cos(2y) on uneven axes, with a bump at one sample and missing samples marked by
// "nan" or by a no-data value, written as a CSV with its axes.
struct DataFile {
  // Six by five samples, 30 in all. The steps are uneven on purpose, so that code which assumes
  // equal cells puts the samples in the wrong place.
  std::vector<double> xs{0.0, 0.1, 0.3, 0.35, 0.6, 1.0};
  std::vector<double> ys{0.0, 0.2, 0.5, 0.9, 1.0};
  std::vector<std::string> cells;  // row-major, row j at ys[j]

  DataFile() {
    for (double y : ys) {
      for (double x : xs) {
        std::ostringstream cell;
        // Seventeen significant digits restore a double exactly, so the test and the command
        // compute errors from the same numbers.
        cell.precision(17);
        // The exact comparison works because x and y come from the same literals. The bump of 3e-3
        // sits at index 1 * 6 + 3 = 9 and is three times the tolerance of g, which makes it the
        // worst sample.
        cell << std::sin(3.0 * x) * std::cos(2.0 * y) + (x == 0.35 && y == 0.2 ? 3e-3 : 0.0);
        cells.push_back(cell.str());
      }
    }
  }
  void Write(const std::string& path) const {
    std::ofstream out(path);
    // The empty first field is the corner cell. The axes are short decimals, which the default six
    // digits write in full.
    for (double x : xs) out << "," << x;
    out << "\n";
    for (std::size_t j = 0; j < ys.size(); ++j) {
      out << ys[j];
      for (std::size_t i = 0; i < xs.size(); ++i) out << "," << cells[j * xs.size() + i];
      out << "\n";
    }
  }
};

TEST_F(Plot, DataErrorMapNamesTheWorstSampleOfTheStoredFunction) {
  Run({"approx", "--f", "sin(3*x)*cos(2*y)", "--rect", "0,1,0,1", "--tol", "1e-3", "-o", Path("g.cfb")});
  const cf::Result<cf::Function> g = cf::load(Path("g.cfb"));
  ASSERT_TRUE(g);
  struct Case {
    const char* name;
    std::vector<std::pair<std::size_t, std::string>> marked;  // samples replaced by a cell's text
    std::vector<std::string> options;
  };
  // The no-data case hides sample 9, the bump itself, so the worst error must move to another
  // sample. The NaN case hides sample 14 at (0.3, 0.5) and the corner sample 0, in two spellings.
  const Case cases[] = {
      {"complete", {}, {}},
      {"NaN samples", {{14, "nan"}, {0, "NaN"}}, {}},
      {"no-data value", {{9, "-9999"}}, {"--no-data", "-9999"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataFile data;
    std::vector<bool> missing(data.cells.size(), false);
    for (const auto& [k, text] : c.marked) {
      data.cells[k] = text;
      missing[k] = true;
    }
    data.Write(Path("d.csv"));
    // The worst sample, from the stored function evaluated at every sample present.
    double worst = -1.0, worstX = 0.0, worstY = 0.0;
    std::size_t present = 0;
    for (std::size_t k = 0; k < data.cells.size(); ++k) {
      if (missing[k]) continue;
      ++present;
      const double x = data.xs[k % data.xs.size()], y = data.ys[k / data.xs.size()];
      const double e = std::fabs((*g)(x, y) - std::stod(data.cells[k]));
      // A strict comparison keeps the first of equal errors, in row order. The tie assigns the
      // error and its place together.
      if (e > worst) std::tie(worst, worstX, worstY) = std::tie(e, x, y);
    }
    std::vector<std::string> arguments = {"plot",   "--kind",      "error", "--in",       Path("g.cfb"),
                                          "--data", Path("d.csv"), "-o",    Path("e.svg")};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    Run(arguments);
    std::string all;
    for (const std::string& t : CountSvg(Contents(Path("e.svg"))).Strings()) all += t + " ";
    // Gives "30 samples " when complete and "28 samples, 2 missing" with two NaN. The space after
    // the complete form makes sure that no comma and count of missing samples follow.
    const std::string counted =
        std::to_string(present) + " samples" +
        (present == data.cells.size() ? std::string(" ")
                                      : ", " + std::to_string(data.cells.size() - present) + " missing");
    // The numbers are formatted by the renderer's own functions, so the test depends on the values
    // and not on how many digits are shown.
    for (const std::string& mention :
         {std::string("against the data"),
          "worst |g - data| = " + plot::ShortText(worst) + " at " + plot::PointText(worstX, worstY) + " of " + counted,
          "worst " + plot::ShortText(worst)}) {
      EXPECT_NE(all.find(mention), std::string::npos) << mention << " in " << all;
    }
    // A stored function keeps no tolerance: no mark on the bar.
    EXPECT_EQ(all.find(" tol "), std::string::npos) << all;
  }
}

TEST_F(Plot, DataErrorMapLeavesMissingSamplesWithoutColourAtTheirTruePlace) {
  Run({"approx", "--f", "sin(3*x)*cos(2*y)", "--rect", "0,1,0,1", "--tol", "1e-3", "-o", Path("g.cfb")});
  DataFile data;
  // Index 2 * 6 + 2 = 14. The cell ends halfway to each neighbour: (0.1 + 0.3) / 2 = 0.2 and (0.3
  // + 0.35) / 2 = 0.325 in x, (0.2 + 0.5) / 2 = 0.35 and (0.5 + 0.9) / 2 = 0.7 in y.
  const std::size_t hole = 2 * data.xs.size() + 2;  // (0.3, 0.5), its cell [0.2, 0.325] x [0.35, 0.7]
  data.cells[hole] = "nan";
  data.Write(Path("d.csv"));
  const std::string picture = Path("e.png");
  Run({"plot", "--kind", "error", "--in", Path("g.cfb"), "--data", Path("d.csv"), "--size", "700x560", "--title", "e",
       "-o", picture});
  const Png png(picture);
  ASSERT_TRUE(png.Read());
  // The frame as the renderer lays out this map, its cells where the samples lie.
  plot::DataErrorPicture laidOut{data.xs,          data.ys,      std::vector<double>(data.cells.size(), 1e-4),
                                 {1e-4, 0.0, 0.0}, std::nan(""), "|g - data|"};
  // Only the frame is used from this layout. Size and title repeat those of the command, since
  // both move it.
  const plot::AxesMapping axes = Laid(PageOf("700x560", "e"), [&](cairo_t* cr, const plot::Page& page) {
    return plot::DataErrorMapAxes(cr, page, laidOut);
  });
  auto isBackground = [&](double x, double y) {
    return png.At(axes.X(x), axes.Y(y)) == std::array<int, 3>{255, 255, 255};
  };
  EXPECT_TRUE(isBackground(0.3, 0.5));
  // Close to a corner of the cell: the whole cell has to be blank, not just a spot around the
  // sample. The three points below lie just across its borders, where equal-sized cells would give
  // another answer.
  EXPECT_TRUE(isBackground(0.22, 0.38));
  EXPECT_FALSE(isBackground(0.18, 0.5));  // the cell of x = 0.1
  EXPECT_FALSE(isBackground(0.34, 0.5));  // the cell of x = 0.35
  EXPECT_FALSE(isBackground(0.3, 0.32));  // the cell of y = 0.2
}

TEST_F(Plot, DataErrorMapOfEveryPresentSampleLeavesNoSeamBetweenCells) {
  Run({"approx", "--f", "x*y", "--rect", "0,402,0,343", "--tol", "1", "-o", Path("g.cfb")});
  DataFile data;
  // DataFile starts with its own samples, so all three arrays are emptied before the new raster is
  // filled in.
  data.xs.clear();
  data.ys.clear();
  data.cells.clear();
  // Cells narrower than a pixel, their edges falling anywhere on the pixels: the raster of a DEM.
  for (int i = 0; i < 403; ++i) data.xs.push_back(i);
  for (int j = 0; j < 344; ++j) data.ys.push_back(j);
  // All samples are present and g differs from 0.5 nearly everywhere, so each cell has a colour
  // and white can come only from a gap.
  for (std::size_t k = 0; k < data.xs.size() * data.ys.size(); ++k) data.cells.push_back("0.5");
  data.Write(Path("d.csv"));
  const std::string picture = Path("e.png");
  Run({"plot", "--kind", "error", "--in", Path("g.cfb"), "--data", Path("d.csv"), "--size", "3.5x2.8in", "--dpi", "120",
       "--title", "", "-o", picture});
  const Png png(picture);
  ASSERT_TRUE(png.Read());
  // PageOf does not set the resolution, so the page is made here with the dpi of the command. It
  // is 420 x 336 pixels, and 403 columns share what the margins and the bar leave of the width.
  plot::Page page;
  plot::SetPageSize(page, "3.5x2.8in", plot::Format::png);
  page.dpi = 120;
  page.title = "";
  plot::DataErrorPicture laidOut{data.xs,         data.ys,      std::vector<double>(data.cells.size(), 0.5),
                                 {0.5, 0.0, 0.0}, std::nan(""), "|g - data|"};
  const plot::AxesMapping axes =
      Laid(page, [&](cairo_t* cr, const plot::Page& p) { return plot::DataErrorMapAxes(cr, p, laidOut); });
  const plot::Frame& f = axes.Area();
  int blank = 0;
  for (int y = int(f.top) + 2; y < int(f.top + f.height) - 2; ++y) {
    for (int x = int(f.left) + 2; x < int(f.left + f.width) - 2; ++x) {
      // Neighbouring cells that share a pixel must cover it together. Only a pixel left wholly
      // white counts as blank.
      if (png.At(x + 0.5, y + 0.5) == std::array<int, 3>{255, 255, 255}) ++blank;
    }
  }
  EXPECT_EQ(blank, 0);
}

TEST(PlotContours, LeaveOutTheLevelsWhereTheValuesAreFlatToWithinTheNoise) {
  // Left half: noise of +-1e-4 about 0; right half: a ramp from 0 to 1. The level 0 crosses both.
  plot::Grid grid{{0.0, 1.0, 0.0, 1.0}, 101, {}};
  for (int j = 0; j < grid.n; ++j) {
    for (int i = 0; i < grid.n; ++i) {
      const double x = grid.X(i);
      // The signs alternate like a chessboard, so the level 0 passes between any two neighbours on
      // the left. The 1e-9 keeps the ramp's first sample, at x = 0.5, from lying exactly on the
      // level.
      grid.values.push_back(x < 0.5 ? ((i + j) % 2 ? 1e-4 : -1e-4) : (x - 0.5) * 2.0 - 1e-9);
    }
  }
  const plot::AxesMapping axes({0.0, 1.0, 0.0, 1.0}, {0.0, 0.0, 1000.0, 1000.0});
  // The x of every point of the contour drawn with the noise given.
  auto contour = [&](double noise) {
    // The size does not matter: the contour is only added to the path and read back, never
    // painted.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 10, 10);
    cairo_t* cr = cairo_create(surface);
    plot::AddContour(cr, axes, grid, 0.0, noise);
    cairo_path_t* path = cairo_copy_path(cr);
    std::vector<double> xs;
    // In a Cairo path a header comes before its points, and its length counts both, so adding it
    // leads to the next header. The entry after the header is the point. The frame is 1000 wide,
    // so dividing by 1000 gives x back.
    for (int i = 0; i < path->num_data; i += path->data[i].header.length)
      xs.push_back(path->data[i + 1].point.x / 1000.0);
    cairo_path_destroy(path);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return xs;
  };
  auto inNoise = [](const std::vector<double>& xs) {
    // Stops at 0.45 to stay clear of the ramp's own contour at 0.5.
    return std::count_if(xs.begin(), xs.end(), [](double x) { return x < 0.45; });
  };
  const std::vector<double> all = contour(0.0);
  // The threshold of 1e-3 is above the noise, which spans 2e-4 in a cell, and below the ramp,
  // which rises by 0.02 from one column to the next.
  const std::vector<double> kept = contour(1e-3);
  EXPECT_GT(inNoise(all), 1000);  // the noise crosses 0 in nearly every cell
  EXPECT_EQ(inNoise(kept), 0);
  // The ramp's own contour, along x = 0.5, stays.
  EXPECT_GT(std::count_if(kept.begin(), kept.end(), [](double x) { return std::fabs(x - 0.5) < 0.02; }), 100);
}

TEST(PlotTicks, AreRoundAndLabelledWithoutDrift) {
  struct Case {
    double lo, hi;
    int count;
    std::vector<std::string> labels;
  };
  // The count is a wish, not a promise: 0 to 1 with 5 gives six ticks at steps of 0.2, since steps
  // must be round. The labels of one axis mostly share their number of decimals. The widest range
  // spans 3.4e308, more than a double can hold, so hi - lo cannot be formed directly.
  const Case cases[] = {
      {0.0, 1.0, 5, {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}},
      {-1.0, 1.0, 4, {"-1.0", "-0.5", "0.0", "0.5", "1.0"}},
      {0.1, 0.35, 5, {"0.10", "0.15", "0.20", "0.25", "0.30", "0.35"}},
      {0.0, 1.5707963267948966, 3, {"0.0", "0.5", "1.0", "1.5"}},
      {-3e-7, 2e-7, 5, {"-3e-07", "-2e-07", "-1e-07", "0", "1e-07", "2e-07"}},
      // No "-0", however the multiple of zero is formed.
      {-0.3, 0.3, 3, {"-0.2", "0.0", "0.2"}},
      {-0.3, 0.7, 2, {"0.0", "0.5"}},
      {-1e-3, 0.0, 2, {"-0.0010", "-0.0005", "0.0000"}},
      // One value, or values a few rounding steps apart: one tick at the middle, in shortest form.
      {1.0, 1.0, 8, {"1"}},
      {0.0, 0.0, 8, {"0"}},
      {-0.0, -0.0, 8, {"0"}},
      {1.0, 1.0 + 2.220446049250313e-16, 8, {"1"}},
      {1e300, 1e300 * (1 + 1e-15), 8, {"1e+300"}},
      {4.9e-324, 1e-323, 8, {"4.94066e-324"}},
      // No tick beyond the range, whatever its scale.
      {-1e-300, 1e-300, 4, {"-1.0e-300", "-5e-301", "0", "5e-301", "1.0e-300"}},
      // Ranges as wide as doubles go.
      {-1.7e308, 1.7e308, 4, {"-1e+308", "0", "1e+308"}},
  };
  for (const Case& c : cases) {
    const std::vector<double> ticks = plot::RoundTicks(c.lo, c.hi, c.count);
    // Comparing the whole list checks the number of ticks, their places and their text at once.
    EXPECT_EQ(plot::TickLabels(ticks), c.labels) << c.lo << " to " << c.hi;
  }
}

TEST(PlotContours, FollowTheLevelThroughTheCells) {
  // f = x + 2y on the unit square: the level 1 runs from (1, 0) to (0, 0.5).
  plot::Grid grid{{0.0, 1.0, 0.0, 1.0}, 7, {}};
  for (int j = 0; j < grid.n; ++j) {
    for (int i = 0; i < grid.n; ++i) grid.values.push_back(grid.X(i) + 2 * grid.Y(j));
  }
  const plot::AxesMapping axes({0.0, 1.0, 0.0, 1.0}, {0.0, 0.0, 1000.0, 1000.0});
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 10, 10);
  cairo_t* cr = cairo_create(surface);
  plot::AddContour(cr, axes, grid, 1.0, 0.0);
  cairo_path_t* path = cairo_copy_path(cr);
  int points = 0;
  for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
    // Cairo keeps path coordinates in fixed point, to 1/256 of a device unit.
    const double x = path->data[i + 1].point.x / 1000.0;
    // Device y grows downwards from the top of the frame, where the data's y is 1, so it is turned
    // over.
    const double y = 1.0 - path->data[i + 1].point.y / 1000.0;
    // Rounding to 1/256 moves a coordinate by at most about 2e-6 after the division by 1000, and x
    // + 2y by three times that, which is below 1e-5.
    EXPECT_NEAR(x + 2 * y, 1.0, 1e-5) << x << ", " << y;
    ++points;
  }
  // Each segment has two end points, so six columns give at least 12. This also fails when the
  // path is empty and the loop has checked nothing.
  EXPECT_GE(points, 2 * 6);  // a segment in each of the six columns of cells it crosses
  cairo_path_destroy(path);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

}  // namespace
