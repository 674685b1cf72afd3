#include "SymbolicDerivatives.h"

#include <cln/exception.h>
#include <ginac/ginac.h>

#include <algorithm>
#include <locale>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "CompactEvaluation.h"
#include "ExpressionError.h"

// Functions the symbolic side lacks or differentiates in a way unfit for numbers: max and min, an
// absolute value whose derivative is the sign (the library's own divides by the argument, NaN at 0),
// and the step and sign functions that their derivatives bring in. Kinks get one-sided derivatives;
// the derivative of a step is taken as 0.
namespace symbolic {

DECLARE_FUNCTION_1P(heaviside)
DECLARE_FUNCTION_1P(signum)
DECLARE_FUNCTION_1P(absolute)
DECLARE_FUNCTION_2P(max)
DECLARE_FUNCTION_2P(min)

namespace {

using GiNaC::ex;

bool IsRealNumber(const ex& e) { return GiNaC::is_a<GiNaC::numeric>(e) && GiNaC::ex_to<GiNaC::numeric>(e).is_real(); }

ex HeavisideEval(const ex& t) {
  if (!IsRealNumber(t)) return heaviside(t).hold();
  const GiNaC::numeric& n = GiNaC::ex_to<GiNaC::numeric>(t);
  return n.is_positive() ? ex(1) : n.is_negative() ? ex(0) : ex(GiNaC::numeric(1, 2));
}
ex SignumEval(const ex& t) {
  if (!IsRealNumber(t)) return signum(t).hold();
  return GiNaC::ex_to<GiNaC::numeric>(t).csgn();
}
ex AbsoluteEval(const ex& t) {
  if (!IsRealNumber(t)) return absolute(t).hold();
  return GiNaC::abs(GiNaC::ex_to<GiNaC::numeric>(t));
}
ex MaxEval(const ex& a, const ex& b) {
  if (!IsRealNumber(a) || !IsRealNumber(b)) return max(a, b).hold();
  return GiNaC::ex_to<GiNaC::numeric>(a) < GiNaC::ex_to<GiNaC::numeric>(b) ? b : a;
}
ex MinEval(const ex& a, const ex& b) {
  if (!IsRealNumber(a) || !IsRealNumber(b)) return min(a, b).hold();
  return GiNaC::ex_to<GiNaC::numeric>(b) < GiNaC::ex_to<GiNaC::numeric>(a) ? b : a;
}

ex StepDerivative(const ex&, unsigned) { return 0; }
ex AbsoluteDerivative(const ex& t, unsigned) { return signum(t); }
ex MaxDerivative(const ex& a, const ex& b, unsigned parameter) {
  return parameter == 0 ? heaviside(a - b) : heaviside(b - a);
}
ex MinDerivative(const ex& a, const ex& b, unsigned parameter) {
  return parameter == 0 ? heaviside(b - a) : heaviside(a - b);
}

}  // namespace

REGISTER_FUNCTION(heaviside, eval_func(HeavisideEval).derivative_func(StepDerivative))
REGISTER_FUNCTION(signum, eval_func(SignumEval).derivative_func(StepDerivative))
REGISTER_FUNCTION(absolute, eval_func(AbsoluteEval).derivative_func(AbsoluteDerivative))
REGISTER_FUNCTION(max, eval_func(MaxEval).derivative_func(MaxDerivative))
REGISTER_FUNCTION(min, eval_func(MinEval).derivative_func(MinDerivative))

}  // namespace symbolic

namespace cf {
namespace {

using GiNaC::ex;

// The functions a user may write: the library's own for the smooth ones, ours for the others. The
// library's table holds every registered function (ours too, registered at start-up) by serial
// number, so entries are copied from it rather than written.
GiNaC::prototype_table Functions() {
  const GiNaC::prototype_table& known = GiNaC::get_default_reader();
  GiNaC::prototype_table table;
  for (const char* name : {"sin", "cos", "tan", "asin", "acos", "atan", "sinh", "cosh", "tanh", "exp", "log", "sqrt"}) {
    table[{name, 1}] = known.at({name, 1});
  }
  for (const char* name : {"pow", "atan2", "max", "min"}) table[{name, 2}] = known.at({name, 2});
  table[{"abs", 1}] = known.at({"absolute", 1});
  return table;
}

struct Variables {
  GiNaC::realsymbol x{"x"};
  GiNaC::realsymbol y{"y"};
};

const Variables& TheVariables() {
  static const Variables variables;
  return variables;
}

// The first line of a library message, without its location prefix.
// The number library reports a failed allocation with an exception of its own and this text; it is a
// lack of memory, not a fault of the expression.
bool IsLackOfMemory(const std::exception& error) {
  return dynamic_cast<const cln::runtime_exception*>(&error) != nullptr &&
         std::string(error.what()) == "Out of virtual memory.";
}

std::string Reason(const std::exception& error) {
  std::string text = error.what();
  text = text.substr(0, text.find('\n'));
  const std::string::size_type column = text.find("column ");
  if (column != std::string::npos) {
    const std::string::size_type colon = text.find(": ", column);
    if (colon != std::string::npos) text = text.substr(colon + 2);
  }
  return text;
}

ex Parse(const std::string& name, const std::string& text) {
  CheckExpressionSize(name, text);
  const Variables& v = TheVariables();
  GiNaC::symtab symbols;
  symbols["x"] = v.x;
  symbols["y"] = v.y;
  symbols["pi"] = GiNaC::Pi;
  GiNaC::parser reader(symbols, true, Functions());
  try {
    return reader(text);
  } catch (const std::bad_alloc&) {
    throw;  // a lack of memory, not a fault of the text
  } catch (const std::exception& error) {
    if (IsLackOfMemory(error)) throw std::bad_alloc();
    const std::string reason = Reason(error);
    if (reason.find("symbol \"") != std::string::npos) {
      throw ExpressionError(name + " = \"" + Excerpt(text) + "\": only the variables x and y may be used (" + reason +
                            ")");
    }
    throw ExpressionError(name + " = \"" + Excerpt(text) + "\" does not parse: " + reason);
  }
}

std::string Text(const ex& e);

// A symbol, a constant, a function call or a whole number: written without parentheses anywhere.
bool IsAtom(const ex& e) {
  if (GiNaC::is_a<GiNaC::numeric>(e)) return GiNaC::ex_to<GiNaC::numeric>(e).is_nonneg_integer();
  return GiNaC::is_a<GiNaC::symbol>(e) || GiNaC::is_a<GiNaC::constant>(e) || GiNaC::is_a<GiNaC::function>(e);
}

std::string Grouped(const ex& e) { return IsAtom(e) ? Text(e) : "(" + Text(e) + ")"; }

// The expression as text whose operands of sums and products stand in the order of their own texts.
// The symbolic library orders them by hashes that change from run to run, and the numeric parser
// evaluates the text in the order written, so this keeps every printed derivative, and every
// rounding of its evaluation, the same in every run.
std::string Text(const ex& e) {
  std::vector<std::string> parts;
  if (GiNaC::is_a<GiNaC::add>(e)) {
    for (std::size_t i = 0; i < e.nops(); ++i) parts.push_back(Text(e.op(i)));
    std::sort(parts.begin(), parts.end());
    std::string text;
    for (const std::string& term : parts) text += (text.empty() || term[0] == '-' ? "" : "+") + term;
    return text;
  }
  if (GiNaC::is_a<GiNaC::mul>(e)) {
    // The numeric coefficient, if any, leads: "-" for -1, else the number itself.
    std::string coefficient;
    for (std::size_t i = 0; i < e.nops(); ++i) {
      if (!GiNaC::is_a<GiNaC::numeric>(e.op(i))) {
        parts.push_back(Grouped(e.op(i)));
      } else if (e.op(i).is_equal(ex(-1))) {
        coefficient = "-";
      } else {
        coefficient = Text(e.op(i)) + "*";
      }
    }
    std::sort(parts.begin(), parts.end());
    std::string text = coefficient;
    for (std::size_t i = 0; i < parts.size(); ++i) text += (i == 0 ? "" : "*") + parts[i];
    return text;
  }
  if (GiNaC::is_a<GiNaC::power>(e)) return Grouped(e.op(0)) + "^" + Grouped(e.op(1));
  if (GiNaC::is_a<GiNaC::function>(e)) {
    const std::string name = GiNaC::ex_to<GiNaC::function>(e).get_name();
    std::string arguments;
    for (std::size_t i = 0; i < e.nops(); ++i) arguments += (i == 0 ? "" : ",") + Text(e.op(i));
    return (name == "absolute" ? "abs" : name) + "(" + arguments + ")";
  }
  std::ostringstream out;
  out.imbue(std::locale::classic());  // the numeric parser reads these digits, whatever the program's locale
  out << e;
  return out.str();
}

ex Derive(const std::string& name, const ex& e, const GiNaC::realsymbol& variable, int times = 1) {
  try {
    return e.diff(variable, times);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& error) {
    if (IsLackOfMemory(error)) throw std::bad_alloc();
    throw ExpressionError(name + " cannot be differentiated: " + Reason(error));
  }
}

// The derivative of the expression name as text for the numeric evaluator; derivative names it.
std::string DerivedText(const std::string& name, const char* derivative, const ex& e) {
  std::string text = Text(e);
  if (text.size() > kLongestDerivative) {
    throw ExpressionError(name + ": its derivative " + derivative + " takes " + std::to_string(text.size()) +
                          " characters, more than the " + std::to_string(kLongestDerivative) +
                          " the numeric evaluator reads");
  }
  return text;
}

}  // namespace

PartialDerivatives DeriveAll(const std::string& f) {
  const Variables& v = TheVariables();
  const ex value = Parse("f", f);
  const ex dX = Derive("f", value, v.x);
  const ex dY = Derive("f", value, v.y);
  const ex dXY = Derive("f", dX, v.y);
  // A braced list is evaluated in order: the first derivative too long ends the work.
  return {f,
          DerivedText("f", cf::NameOf(cf::Derivative::dx).notation, dX),
          DerivedText("f", cf::NameOf(cf::Derivative::dy).notation, dY),
          DerivedText("f", cf::NameOf(cf::Derivative::dxx).notation, Derive("f", dX, v.x)),
          DerivedText("f", cf::NameOf(cf::Derivative::dxy).notation, dXY),
          DerivedText("f", cf::NameOf(cf::Derivative::dyy).notation, Derive("f", dY, v.y)),
          DerivedText("f", cf::NameOf(cf::Derivative::dxxx).notation, Derive("f", dX, v.x, 2)),
          DerivedText("f", cf::NameOf(cf::Derivative::dxxy).notation, Derive("f", dXY, v.x)),
          DerivedText("f", cf::NameOf(cf::Derivative::dxyy).notation, Derive("f", dXY, v.y)),
          DerivedText("f", cf::NameOf(cf::Derivative::dyyy).notation, Derive("f", dY, v.y, 2))};
}

PartialDerivatives DeriveFromGiven(const std::string& f, const std::string& fx, const std::string& fy,
                                   const std::string& fxy) {
  const Variables& v = TheVariables();
  const ex dX = Parse("fx", fx);
  const ex dY = Parse("fy", fy);
  const ex dXY = Parse("fxy", fxy);
  Parse("f", f);
  return {f,
          fx,
          fy,
          DerivedText("fx", "d/dx", Derive("fx", dX, v.x)),
          fxy,
          DerivedText("fy", "d/dy", Derive("fy", dY, v.y)),
          DerivedText("fx", "d2/dx2", Derive("fx", dX, v.x, 2)),
          DerivedText("fxy", "d/dx", Derive("fxy", dXY, v.x)),
          DerivedText("fxy", "d/dy", Derive("fxy", dXY, v.y)),
          DerivedText("fy", "d2/dy2", Derive("fy", dY, v.y, 2))};
}

}  // namespace cf
