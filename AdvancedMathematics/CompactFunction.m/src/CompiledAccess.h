#pragma once

#include <cstdint>

#include "CompactCompiled.h"
#include "CompiledPolynomials.h"

namespace cf {

// A cell of the partition with its place: the square [x0, x0 + 2^-lx) x [y0, y0 + 2^-ly) of the
// rectangle's coordinates X, Y in [0, 1).
struct CellPlace {
  std::uint32_t cell;
  double x0;
  double y0;
  int lx;
  int ly;

  double Width() const { return 1.0 / lum_compiled::kPowersOfTwo.value[lx]; }
  double Height() const { return 1.0 / lum_compiled::kPowersOfTwo.value[ly]; }
};

// The compiled form's insides, for the operations over boxes.
struct CompiledAccess {
  // Calls visit(CellPlace) for every cell whose closed square meets [X0, X1] x [Y0, Y1] (root
  // coordinates, in order), walking the partition from its root region.
  template <class Visit>
  static void VisitCells(const CompiledCells& f, double X0, double X1, double Y0, double Y1, Visit&& visit) {
    if (f._Regions.empty()) return;
    Walk(f, 0, 0.0, 0.0, X0, X1, Y0, Y1, visit);
  }

  // A cell's polynomial, a[4 n + m] weighting s^m t^n (the cell keeps it by powers of s first).
  static lum_compiled::Bicubic Polynomial(const CompiledCells& f, std::uint32_t cell) {
    lum_compiled::Bicubic p;
    for (int n = 0; n < 4; ++n) {
      for (int m = 0; m < 4; ++m) p[4 * n + m] = f._Cells[cell][4 * m + n];
    }
    return p;
  }
  static double EvaluatorRounding(const CompiledCells& f, int output) { return f._EvaluatorRounding[output]; }
  static double InvDeltaX(const CompiledCells& f) { return f._InvDeltaX; }
  static double InvDeltaY(const CompiledCells& f) { return f._InvDeltaY; }
  static const FlatFunction& Exact(const CompiledCells& f) { return f._Exact; }

 private:
  template <class Visit>
  static void Walk(const CompiledCells& f, std::uint32_t index, double x0, double y0, double X0, double X1, double Y0,
                   double Y1, Visit& visit) {
    const CompiledCells::Region& region = f._Regions[index];
    const double width = 1.0 / lum_compiled::kPowersOfTwo.value[region.lx];
    const double height = 1.0 / lum_compiled::kPowersOfTwo.value[region.ly];
    if (x0 > X1 || x0 + width < X0 || y0 > Y1 || y0 + height < Y0) return;
    if (region.kind == CompiledCells::kCell) {
      visit(CellPlace{region.link, x0, y0, region.lx, region.ly});
      return;
    }
    const bool splitsX = (region.kind & CompiledCells::kSplitX) != 0;
    const bool splitsY = (region.kind & CompiledCells::kSplitY) != 0;
    const int columns = splitsX ? 2 : 1, rows = splitsY ? 2 : 1;
    for (int j = 0; j < rows; ++j) {
      for (int i = 0; i < columns; ++i) {
        Walk(f, region.link + static_cast<std::uint32_t>(j * columns + i), x0 + i * width * 0.5, y0 + j * height * 0.5,
             X0, X1, Y0, Y1, visit);
      }
    }
  }
};

}  // namespace cf
