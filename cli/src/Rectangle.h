#pragma once

// A rectangle of the command line.
struct Rectangle {
  double xMin, xMax, yMin, yMax;
};

