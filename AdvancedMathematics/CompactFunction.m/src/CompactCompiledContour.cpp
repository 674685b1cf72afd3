// Level sets of a compiled form. Each cell is searched square by square with the Bernstein net of
// p - level on the square: a net of one sign holds no level line; a net whose border rows change sign
// at most once per edge, two edges in all, over a square where p is monotone in s or t (its
// derivative's net of one sign), holds exactly one arc between the two edge crossings. Any other
// square is split, down to the search's depth, and is reported undecided below it. Crossings are
// found by bisection on the edge's cubic, and segments are joined into lines where their ends meet.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "CompactCompiled.h"
#include "CompiledAccess.h"

namespace cf {

namespace {

using lum_compiled::Bicubic;

// A crossing of a square's edge, in root coordinates.
struct End {
  double X, Y;
};

// Ends of segments this close in both root coordinates are one point.
constexpr double kJoinTolerance = 0x1p-36;

struct Segment {
  End a, b;
};

int Sign(long double v) { return v < 0.0L ? -1 : 1; }

// Sign changes along a row of the Bernstein net, zeros counted as positive (never fewer changes
// than the roots of the edge's cubic).
int Changes(long double b0, long double b1, long double b2, long double b3) {
  return (Sign(b0) != Sign(b1)) + (Sign(b1) != Sign(b2)) + (Sign(b2) != Sign(b3));
}

long double Cubic(const long double (&c)[4], long double t) { return ((c[3] * t + c[2]) * t + c[1]) * t + c[0]; }

// The crossing of an edge on which the cubic c (monomials of the edge's parameter) changes sign:
// bisection of the parameter down to 2^-60 of the edge, or to adjacent doubles.
double Root(const long double (&c)[4]) {
  double low = 0.0, high = 1.0;
  const int lowSign = Sign(Cubic(c, 0.0L));
  while (high - low > 0x1p-60) {
    const double middle = 0.5 * (low + high);
    if (middle <= low || middle >= high) break;
    (Sign(Cubic(c, middle)) == lowSign ? low : high) = middle;
  }
  return 0.5 * (low + high);
}

class Tracer {
 public:
  Tracer(const CompiledCells& f, double level, const ContourOptions& options)
      : _F(f),
        _Level(level),
        _Options{std::clamp(options.resolution, 0, ContourOptions::kLargestResolution),
                 std::clamp(options.depth, 0, ContourOptions::kLargestDepth)} {}

  void Cell(const CellPlace& place) {
    Bicubic p = CompiledAccess::Polynomial(_F, place.cell);
    p[0] -= _Level;
    Square(place, p, 0.0, 1.0, 0.0, 1.0, 0);
  }

  std::vector<Segment> segments;
  std::vector<Rect> undecided;

 private:
  void Square(const CellPlace& place, const Bicubic& cell, double s0, double s1, double t0, double t1, int depth) {
    const Bicubic p =
        lum_compiled::ComposeBoth(cell, s0, static_cast<long double>(s1) - s0, t0, static_cast<long double>(t1) - t0);
    const Bicubic b = lum_compiled::BernsteinBoth(p);
    const auto [low, high] = std::minmax_element(b.begin(), b.end());
    if (*low > 0.0L || *high < 0.0L) return;
    const bool split = depth < _Options.resolution || (!Decided(p, b) && depth < _Options.resolution + _Options.depth);
    if (split) {
      const double sm = 0.5 * (s0 + s1), tm = 0.5 * (t0 + t1);
      Square(place, cell, s0, sm, t0, tm, depth + 1);
      Square(place, cell, sm, s1, t0, tm, depth + 1);
      Square(place, cell, s0, sm, tm, t1, depth + 1);
      Square(place, cell, sm, s1, tm, t1, depth + 1);
      return;
    }
    if (!Decided(p, b)) {
      const double w = place.Width(), h = place.Height();
      undecided.push_back({place.x0 + s0 * w, place.x0 + s1 * w, place.y0 + t0 * h, place.y0 + t1 * h});
    }
    Emit(place, p, s0, s1, t0, t1);
  }

  // One arc at most, its ends on two edges: each edge's row of the net changes sign at most once,
  // two edges change in all or none, and p is monotone in s or in t over the square.
  static bool Decided(const Bicubic& p, const Bicubic& b) {
    const int south = Changes(b[0], b[1], b[2], b[3]), north = Changes(b[12], b[13], b[14], b[15]);
    const int west = Changes(b[0], b[4], b[8], b[12]), east = Changes(b[3], b[7], b[11], b[15]);
    if (south > 1 || north > 1 || west > 1 || east > 1) return false;
    const int crossings = south + north + west + east;
    if (crossings != 0 && crossings != 2) return false;
    return OneSign(lum_compiled::Derivative<true>(p)) || OneSign(lum_compiled::Derivative<false>(p));
  }

  static bool OneSign(const Bicubic& p) {
    const Bicubic b = lum_compiled::BernsteinBoth(p);
    const auto [low, high] = std::minmax_element(b.begin(), b.end());
    return *low > 0.0L || *high < 0.0L;
  }

  // The crossings of the square's edges where the corner signs differ, joined in pairs: two
  // crossings make one segment; four (a saddle) are paired by the sign at the square's centre.
  void Emit(const CellPlace& place, const Bicubic& p, double s0, double s1, double t0, double t1) {
    const double w = place.Width(), h = place.Height();
    const double X0 = place.x0 + s0 * w, X1 = place.x0 + s1 * w, Y0 = place.y0 + t0 * h, Y1 = place.y0 + t1 * h;
    // The edges in the order south, east, north, west (going round the square).
    long double rows[4][4];
    for (int m = 0; m < 4; ++m) {
      rows[0][m] = p[m];                                                   // t = 0
      rows[2][m] = p[m] + p[4 + m] + p[8 + m] + p[12 + m];                 // t = 1
      rows[1][m] = p[4 * m] + p[4 * m + 1] + p[4 * m + 2] + p[4 * m + 3];  // s = 1
      rows[3][m] = p[4 * m];                                               // s = 0
    }
    std::vector<End> ends;
    for (int e = 0; e < 4; ++e) {
      if (Sign(Cubic(rows[e], 0.0L)) == Sign(Cubic(rows[e], 1.0L))) continue;
      const double r = Root(rows[e]);
      switch (e) {
        case 0:
          ends.push_back({X0 + r * (X1 - X0), Y0});
          break;
        case 1:
          ends.push_back({X1, Y0 + r * (Y1 - Y0)});
          break;
        case 2:
          ends.push_back({X0 + r * (X1 - X0), Y1});
          break;
        default:
          ends.push_back({X0, Y0 + r * (Y1 - Y0)});
          break;
      }
    }
    if (ends.size() == 2) {
      Keep({ends[0], ends[1]});
    } else if (ends.size() == 4) {
      // Going round, the south-west corner's side runs from the west crossing to the south one: the
      // centre on that side joins those ends round the other corners, else round this one.
      const bool centreLikeSouthWest = Sign(Cubic(rows[0], 0.0L)) == Sign(CentreValue(p));
      if (centreLikeSouthWest) {
        Keep({ends[0], ends[1]});
        Keep({ends[2], ends[3]});
      } else {
        Keep({ends[3], ends[0]});
        Keep({ends[1], ends[2]});
      }
    }
  }

  // A segment shorter than the joins' tolerance (where a line passes through a square's corner, the
  // squares beside the one it crosses see it touch their corner) carries nothing and is left out, so
  // that the squares it crosses join each other.
  void Keep(const Segment& segment) {
    if (std::fabs(segment.a.X - segment.b.X) <= kJoinTolerance &&
        std::fabs(segment.a.Y - segment.b.Y) <= kJoinTolerance) {
      return;
    }
    segments.push_back(segment);
  }

  static long double CentreValue(const Bicubic& p) {
    long double rows[4];
    for (int n = 0; n < 4; ++n)
      rows[n] = ((p[4 * n + 3] * 0.5L + p[4 * n + 2]) * 0.5L + p[4 * n + 1]) * 0.5L + p[4 * n];
    return ((rows[3] * 0.5L + rows[2]) * 0.5L + rows[1]) * 0.5L + rows[0];
  }

  const CompiledCells& _F;
  double _Level;
  ContourOptions _Options;
};

// Segments joined into lines at ends that meet (the neighbouring cells' polynomials agree on their
// common edges to rounding, so the two squares' crossings there differ by a few ulp).
class Joiner {
 public:
  explicit Joiner(const std::vector<Segment>& segments) : _Segments(segments), _Partner(2 * segments.size(), -1) {
    for (std::size_t e = 0; e < _Partner.size(); ++e) {
      const Key key = KeyOf(EndOf(e));
      if (!JoinNearby(e, key)) _Open[key].push_back(static_cast<int>(e));
    }
  }

  // The lines in root coordinates: those with a free end first, then the closed ones.
  std::vector<std::vector<End>> Lines() const {
    std::vector<std::vector<End>> lines;
    std::vector<bool> used(_Segments.size(), false);
    for (int pass = 0; pass < 2; ++pass) {
      for (std::size_t e = 0; e < _Partner.size(); ++e) {
        if (used[e / 2] || (pass == 0 && _Partner[e] >= 0)) continue;
        lines.push_back(Walk(static_cast<int>(e), used));
      }
    }
    return lines;
  }

 private:
  using Key = std::pair<long long, long long>;

  const End& EndOf(std::size_t e) const { return e % 2 == 0 ? _Segments[e / 2].a : _Segments[e / 2].b; }

  // Ends meet where both coordinates agree to kJoinTolerance: on an edge two squares share,
  // and at a corner where the line passes from one square to the diagonal one.
  static Key KeyOf(const End& end) {
    return {std::llround(end.X / kJoinTolerance), std::llround(end.Y / kJoinTolerance)};
  }

  // Pairs end e with an open end of another segment in the 3 x 3 keys around its own.
  bool JoinNearby(std::size_t e, const Key& key) {
    for (long long dx = -1; dx <= 1; ++dx) {
      for (long long dy = -1; dy <= 1; ++dy) {
        const auto found = _Open.find({key.first + dx, key.second + dy});
        if (found == _Open.end() || found->second.empty()) continue;
        const int other = found->second.back();
        if (other / 2 == static_cast<int>(e / 2)) continue;
        found->second.pop_back();
        _Partner[e] = other;
        _Partner[static_cast<std::size_t>(other)] = static_cast<int>(e);
        return true;
      }
    }
    return false;
  }

  // The line from end e: each segment's far end, then on through its partner; a line that comes back
  // to its first segment is closed on its first point.
  std::vector<End> Walk(int e, std::vector<bool>& used) const {
    std::vector<End> line{EndOf(static_cast<std::size_t>(e))};
    while (e >= 0 && !used[static_cast<std::size_t>(e) / 2]) {
      used[static_cast<std::size_t>(e) / 2] = true;
      const int far = e ^ 1;
      line.push_back(EndOf(static_cast<std::size_t>(far)));
      e = _Partner[static_cast<std::size_t>(far)];
    }
    if (e >= 0) line.back() = line.front();
    return line;
  }

  const std::vector<Segment>& _Segments;
  std::vector<int> _Partner;
  std::map<Key, std::vector<int>> _Open;
};

}  // namespace

Contour CompiledCells::contour(double level, const ContourOptions& options) const {
  const double W = _Rect.xmax - _Rect.xmin, H = _Rect.ymax - _Rect.ymin;
  Contour result{level, {}, 0.0, {0.0, 0.0}, {}};
  const double largest =
      std::max({std::fabs(_Rect.xmin), std::fabs(_Rect.xmax), std::fabs(_Rect.ymin), std::fabs(_Rect.ymax), W, H});
  // Bisection to 2^-60 of an edge of at most the rectangle (or to adjacent doubles, 2^-53 of it at
  // most), then the maps back to x and y.
  result.distance = 4.0 * std::numeric_limits<double>::epsilon() * largest;
  if (std::isnan(level) || _Cells.empty()) return result;
  Tracer tracer(*this, level, options);
  const double split = std::ldexp(1.0, -std::clamp(options.resolution, 0, ContourOptions::kLargestResolution));
  CompiledAccess::VisitCells(*this, 0.0, 1.0, 0.0, 1.0, [&](const CellPlace& place) {
    result.square[0] = std::max(result.square[0], place.Width() * split * W);
    result.square[1] = std::max(result.square[1], place.Height() * split * H);
    tracer.Cell(place);
  });
  const auto toPoint = [&](const End& end) { return ContourPoint{_Rect.xmin + end.X * W, _Rect.ymin + end.Y * H}; };
  for (const std::vector<End>& line : Joiner(tracer.segments).Lines()) {
    std::vector<ContourPoint> points;
    for (const End& end : line) points.push_back(toPoint(end));
    result.lines.push_back(std::move(points));
  }
  for (const Rect& box : tracer.undecided) {
    result.undecided.push_back(
        {_Rect.xmin + box.xmin * W, _Rect.xmin + box.xmax * W, _Rect.ymin + box.ymin * H, _Rect.ymin + box.ymax * H});
  }
  return result;
}

}  // namespace cf
