#include "ExpressionFunction.h"

#include <muParser.h>

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

#include "ExpressionError.h"

static_assert(cf::kLongestDerivative == mu::MaxLenExpression, "the limit is the numeric parser's own");

namespace {

double Power(double base, double exponent) { return std::pow(base, exponent); }

// The functions that symbolic differentiation brings in beyond the parser's own.
double Heaviside(double t) { return t > 0.0 ? 1.0 : t < 0.0 ? 0.0 : 0.5; }
double Signum(double t) { return t > 0.0 ? 1.0 : t < 0.0 ? -1.0 : 0.0; }

// The parser's own reading of numbers goes through a string stream, which takes a lack of memory for
// a malformed number and so reports a syntax error. This reader, tried first, allocates nothing and
// rounds the same way (correctly); what it does not take (names, "1e400") is left to the parser.
int ReadNumber(const char* text, int* position, double* value) {
  if (!(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.')) return 0;
  double number = 0.0;
  const std::from_chars_result read =
      std::from_chars(text, text + std::strlen(text), number, std::chars_format::general);
  if (read.ec != std::errc()) return 0;
  *position += static_cast<int>(read.ptr - text);
  *value = number;
  return 1;
}

}  // namespace

namespace cf {

struct ExpressionFunction::Parsers {
  double x = 0.0;
  double y = 0.0;
  std::array<mu::Parser, OutputCount> outputs;
};

ExpressionFunction::ExpressionFunction(const PartialDerivatives& e) : _Parsers(std::make_unique<Parsers>()) {
  const std::array<const std::string*, OutputCount> texts = {&e.value, &e.dX,  &e.dY,   &e.dX2,  &e.dXY,
                                                             &e.dY2,   &e.dX3, &e.dX2Y, &e.dXY2, &e.dY3};
  for (int i = 0; i < OutputCount; ++i) {
    mu::Parser& parser = _Parsers->outputs[i];
    try {
      parser.DefineVar("x", &_Parsers->x);
      parser.DefineVar("y", &_Parsers->y);
      parser.DefineConst("pi", M_PI);  // as the user writes it
      parser.DefineConst("Pi", M_PI);  // as the symbolic library prints it
      parser.DefineFun("pow", Power);
      parser.DefineFun("heaviside", Heaviside);
      parser.DefineFun("signum", Signum);
      parser.AddValIdent(ReadNumber);
      parser.SetExpr(*texts[i]);
      parser.Eval();  // compiles the expression, so that errors show here
    } catch (const mu::Parser::exception_type& error) {
      throw ExpressionError("cannot evaluate \"" + Excerpt(*texts[i]) + "\": " + Excerpt(error.GetMsg()));
    }
  }
}

ExpressionFunction::~ExpressionFunction() = default;

double ExpressionFunction::At(Output output, double x, double y) const {
  _Parsers->x = x;
  _Parsers->y = y;
  return _Parsers->outputs[output].Eval();
}

}  // namespace cf
