#include "ExpressionFunction.h"

#include <cmath>

#include "ExpressionError.h"

namespace {

double Power(double base, double exponent) { return std::pow(base, exponent); }

// The functions that symbolic differentiation brings in beyond the parser's own.
double Heaviside(double t) { return t > 0.0 ? 1.0 : t < 0.0 ? 0.0 : 0.5; }
double Signum(double t) { return t > 0.0 ? 1.0 : t < 0.0 ? -1.0 : 0.0; }

}  // namespace

namespace cf {

ExpressionFunction::ExpressionFunction(const PartialDerivatives& e) {
  const std::array<const std::string*, OutputCount> texts = {&e.value, &e.dX,   &e.dY,   &e.dX2,  &e.dXY,
                                                             &e.dY2,   &e.dX3,  &e.dX2Y, &e.dXY2, &e.dY3};
  for (int i = 0; i < OutputCount; ++i) {
    mu::Parser& parser = _Parsers[i];
    try {
      parser.DefineVar("x", &_X);
      parser.DefineVar("y", &_Y);
      parser.DefineConst("pi", M_PI);  // as the user writes it
      parser.DefineConst("Pi", M_PI);  // as the symbolic library prints it
      parser.DefineFun("pow", Power);
      parser.DefineFun("heaviside", Heaviside);
      parser.DefineFun("signum", Signum);
      parser.SetExpr(*texts[i]);
      parser.Eval();  // compiles the expression, so that errors show here
    } catch (const mu::Parser::exception_type& error) {
      throw ExpressionError("cannot evaluate \"" + Excerpt(*texts[i]) + "\": " + Excerpt(error.GetMsg()));
    }
  }
}

double ExpressionFunction::At(Output output, double x, double y) const {
  _X = x;
  _Y = y;
  return _Parsers[output].Eval();
}

}  // namespace cf
