#pragma once

namespace cf {

// The rectangle [xmin, xmax] x [ymin, ymax]; also a box of x and y intervals.
struct Rect {
  double xmin;
  double xmax;
  double ymin;
  double ymax;

  // Closed: the borders belong to the rectangle. False for a NaN coordinate.
  bool contains(double x, double y) const noexcept { return xmin <= x && x <= xmax && ymin <= y && y <= ymax; }
  // True when box, with its bounds in order, lies within the rectangle.
  bool contains(const Rect& box) const noexcept {
    return box.xmin <= box.xmax && box.ymin <= box.ymax && contains(box.xmin, box.ymin) && contains(box.xmax, box.ymax);
  }
};

}  // namespace cf
