/*
 * Turns PDF function objects into evaluators and runs them. Function::Parse enters FunctionParser,
 * which chooses by FunctionType, checks the entries and fills one of four private subclasses; a
 * calculator program is also compiled into blocks of instructions by CalculatorParser. Evaluate
 * checks the input count and then calls the subclass's Run. The Run methods index their arrays
 * without checking sizes again, so they depend on what the parser has already enforced. Parsed
 * objects are not changed by evaluation, and a stitching function evaluates its parts through the
 * same Evaluate.
 */
#include "platform/pdfl/Function.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "platform/pdfl/Error.h"
#include "platform/pdfl/Stream.h"

namespace pdfl {

namespace {

// Inputs of a sampled function: its interpolation visits 2^m corners.
constexpr int32_t kMaxSampledInputs = 8;
// Outputs of any function (DeviceN alternates and shadings need few).
constexpr int32_t kMaxOutputs = 32;
// Sample bytes of one sampled function; larger tables are refused before
// anything is read.
constexpr size_t kMaxSampleBytes = 64u << 20;
// Bytes of a calculator program, and the nesting of its braces.
constexpr size_t kMaxProgramBytes = 1u << 20;
constexpr int kMaxProgramNesting = 64;

// Being noreturn, a call may stand where a value would otherwise have to be returned, as in the
// default case of FunctionParser::Parse.
[[noreturn]] void Fail(ErrorCode code, const std::string& message) { throw Error(code, message); }

// An optional entry that is absent gives an empty vector, the same as an empty array. Callers read
// empty as "use the default" and otherwise check the length themselves, since only the element
// types are checked here.
std::vector<double> NumberArray(const CosObj& dict, const char* key, bool required) {
  const CosObj a = dict.Get(key);
  if (a.IsNull() && !required) return {};
  if (!a.IsArray()) Fail(ErrorCode::kWrongType, std::string("function ") + key + " is not an array");
  std::vector<double> out;
  out.reserve(static_cast<size_t>(a.Size()));
  for (int32_t i = 0; i < a.Size(); ++i) {
    const std::optional<double> v = a.At(i).AsReal();
    if (!v || !std::isfinite(*v)) Fail(ErrorCode::kWrongType, std::string("function ") + key + " holds a non-number");
    out.push_back(*v);
  }
  return out;
}

double Clip(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Maps x from x0..x1 to y0..y1 without clipping. Either interval may run backwards: with y0 = 3
// and y1 = 0, x at x0 gives 3.
double Interpolate(double x, double x0, double x1, double y0, double y1) {
  // A zero-width interval is legal input (a Domain of [1 1], or a stitching bound equal to the
  // domain's end), and this keeps it from dividing by zero.
  if (x1 == x0) return y0;
  return y0 + (x - x0) * (y1 - y0) / (x1 - x0);
}

// Reads at most limit bytes of a stream's decoded data.
std::vector<uint8_t> ReadUpTo(const CosObj& stream, size_t limit) {
  // The result is shorter than limit when the data ends early; the caller decides whether that
  // matters. Data beyond limit is left unread.
  std::vector<uint8_t> out;
  auto s = stream.OpenStream();
  if (!s) Fail(ErrorCode::kWrongType, "function is not a stream");
  uint8_t piece[4096];
  while (out.size() < limit) {
    // The request shrinks near the end so that out never grows past limit: with limit 5000 the
    // first request is for 4096 bytes and, if that is filled, the second for 904.
    const size_t n = s->Read(piece, std::min(sizeof piece, limit - out.size()));
    if (n == 0) break;
    out.insert(out.end(), piece, piece + n);
  }
  return out;
}

// A table of samples on an m-dimensional grid, interpolated linearly along each input.
class Sampled final : public Function {
 public:
  // Flat lists of low, high pairs: domain and encode hold one pair per input, range and decode one
  // per output.
  std::vector<double> domain, range, encode, decode;
  // Grid points along each input, each at least 1. The first input varies fastest in the table.
  std::vector<int32_t> size;
  int32_t bps = 8;
  // Packed samples, highest bit first, with no padding between grid points. The n outputs of one
  // grid point lie next to each other.
  std::vector<uint8_t> data;

  // Reads sample k for each width except 12 bits, which can start in the middle of a byte and has
  // its own reader. Widths of 8 and up are whole bytes, most significant first.
  uint32_t Sample(uint64_t k) const {
    const uint64_t bit = k * static_cast<uint64_t>(bps);
    if (bps >= 8) {
      const size_t byte = static_cast<size_t>(bit / 8);
      uint32_t v = 0;
      for (int b = 0; b < bps / 8; ++b) v = (v << 8) | data[byte + static_cast<size_t>(b)];
      return v;
    }
    const uint8_t byte = data[static_cast<size_t>(bit / 8)];
    // Narrow samples never cross a byte, because 1, 2 and 4 divide 8. With bps 2 and k = 5 the bit
    // offset is 10, so byte 1 is shifted right by 4 and masked with 3.
    const int shift = 8 - bps - static_cast<int>(bit % 8);
    return (byte >> shift) & ((1u << bps) - 1);
  }
  // Two 12-bit samples share three bytes. Sample 0 is the upper 12 bits of bytes 0 and 1; sample 1
  // starts at bit 12 and is the lower 12 bits of bytes 1 and 2.
  uint32_t Sample12(uint64_t k) const {
    const uint64_t bit = k * 12;
    const size_t byte = static_cast<size_t>(bit / 8);
    const uint32_t two = (static_cast<uint32_t>(data[byte]) << 8) | data[byte + 1];
    return (bit % 8 == 0) ? (two >> 4) : (two & 0xFFF);
  }

  void Run(std::span<const double> in, std::span<double> out) const override {
    const int32_t m = inputs_, n = outputs_;
    // Fixed arrays are enough because ParseSampled refuses more than kMaxSampledInputs inputs. For
    // each input they hold the offset of the lower grid point, the distance to the upper one and
    // the position between them.
    uint64_t index0[kMaxSampledInputs], step[kMaxSampledInputs];
    double frac[kMaxSampledInputs];
    uint64_t stride = 1;
    for (int32_t i = 0; i < m; ++i) {
      const double x = Clip(in[static_cast<size_t>(i)], domain[2 * i], domain[2 * i + 1]);
      // Domain is mapped to grid coordinates. With Domain 0..1, Size 4 and the default Encode
      // 0..3, x = 0.5 gives e = 1.5: lower point 1, fraction 0.5, so points 1 and 2 count half
      // each.
      double e = Interpolate(x, domain[2 * i], domain[2 * i + 1], encode[2 * i], encode[2 * i + 1]);
      e = Clip(e, 0, size[static_cast<size_t>(i)] - 1);
      const double f = std::floor(e);
      index0[i] = static_cast<uint64_t>(f) * stride;
      frac[i] = e - f;
      // On the last grid point there is no upper neighbour, so the step is 0 and the index stays
      // inside the table. The fraction is 0 there too, so the upper corner has no weight.
      step[i] = (f < size[static_cast<size_t>(i)] - 1) ? stride : 0;
      // For Size [2 3] the strides are 1 and 2, which puts grid point (1, 2) at index 5.
      stride *= static_cast<uint64_t>(size[static_cast<size_t>(i)]);
    }
    // Computed in floating point because shifting a 32-bit one by 32 places would be undefined for
    // 32-bit samples.
    const double maxSample = std::ldexp(1.0, bps) - 1;
    const size_t count = std::min(out.size(), static_cast<size_t>(n));
    for (size_t j = 0; j < count; ++j) {
      double s = 0;
      // Bit i of corner selects the lower or upper neighbour along input i. A corner's weight is
      // the product of the fractions on its side, and the weights of all corners add up to 1.
      for (uint32_t corner = 0; corner < (1u << m); ++corner) {
        double w = 1;
        uint64_t idx = 0;
        for (int32_t i = 0; i < m; ++i) {
          const bool up = (corner >> i) & 1;
          w *= up ? frac[i] : 1 - frac[i];
          idx += index0[i] + (up ? step[i] : 0);
        }
        // Corners without weight are skipped, which saves reads when an input falls exactly on a
        // grid point.
        if (w == 0) continue;
        const uint64_t k = idx * static_cast<uint64_t>(n) + j;
        s += w * (bps == 12 ? Sample12(k) : Sample(k));
      }
      const double r = Interpolate(s, 0, maxSample, decode[2 * j], decode[2 * j + 1]);
      out[j] = Clip(r, range[2 * j], range[2 * j + 1]);
    }
  }
};

// Computes C0 + x^N * (C1 - C0) for each output. With C0 0.2, C1 0.6, N 2 and x = 0.5, the power
// is 0.25 and the result 0.3.
class Exponential final : public Function {
 public:
  double d0 = 0, d1 = 1, exponent = 1;
  // c0 and c1 have one entry per output and equal lengths. An empty range means that results are
  // not clipped.
  std::vector<double> c0, c1, range;

  void Run(std::span<const double> in, std::span<double> out) const override {
    const double x = Clip(in[0], d0, d1);
    const double p = std::pow(x, exponent);
    // Whether the power exists depends on the input as well as on N: 0 to a negative exponent is
    // infinite, and a negative x with a fractional exponent is not a number.
    if (!std::isfinite(p)) Fail(ErrorCode::kBadArgument, "exponential function undefined at its input");
    const size_t count = std::min(out.size(), static_cast<size_t>(outputs_));
    for (size_t j = 0; j < count; ++j) {
      double v = c0[j] + p * (c1[j] - c0[j]);
      if (!range.empty()) v = Clip(v, range[2 * j], range[2 * j + 1]);
      out[j] = v;
    }
  }
};

// Splits its domain into intervals and hands the input to the part that owns the interval.
class Stitching final : public Function {
 public:
  double d0 = 0, d1 = 1;
  std::vector<std::unique_ptr<Function>> parts;
  // For k parts there are k - 1 bounds and k encode pairs. The bounds never decrease and lie
  // within d0..d1.
  std::vector<double> bounds, encode, range;

  void Run(std::span<const double> in, std::span<double> out) const override {
    const double x = Clip(in[0], d0, d1);
    // An input equal to a bound belongs to the interval above it: with bounds 0.3 and 0.6, x = 0.3
    // selects part 1. The index ends at bounds.size() at most, which is the last part. Where two
    // bounds are equal, the part between them is never selected.
    size_t i = 0;
    while (i < bounds.size() && x >= bounds[i]) ++i;
    const double lo = i == 0 ? d0 : bounds[i - 1];
    const double hi = i == bounds.size() ? d1 : bounds[i];
    // Maps the chosen interval to the part's own input scale. With bounds 0.3 and 0.6 and an
    // encode pair of 0 1, x = 0.45 reaches part 1 as 0.5.
    const double xe = Interpolate(x, lo, hi, encode[2 * i], encode[2 * i + 1]);
    const double sub[1] = {xe};
    // The part clips to its own domain and writes straight into out. All parts have the same
    // output count, so the number of values written does not depend on the interval.
    parts[i]->Evaluate(sub, out);
    if (!range.empty()) {
      const size_t count = std::min(out.size(), static_cast<size_t>(outputs_));
      for (size_t j = 0; j < count; ++j) out[j] = Clip(out[j], range[2 * j], range[2 * j + 1]);
    }
  }
};

// ---- PostScript calculator ----

enum class Op : uint8_t {
  kPush, kIf, kIfElse,
  kAbs, kAdd, kAnd, kAtan, kBitshift, kCeiling, kCopy, kCos, kCvi, kCvr, kDiv, kDup, kEq, kExch, kExp,
  kFalse, kFloor, kGe, kGt, kIdiv, kIndex, kLe, kLn, kLog, kLt, kMod, kMul, kNe, kNeg, kNot, kOr, kPop,
  kRoll, kRound, kSin, kSqrt, kSub, kTrue, kTruncate, kXor,
};

struct OpName {
  const char* name;
  Op op;
};
// Searched from start to end with exact, case-sensitive names. "if" and "ifelse" are left out
// because they are valid only after a block, where ParseBlock handles them.
constexpr OpName kOps[] = {
    {"abs", Op::kAbs},     {"add", Op::kAdd},         {"and", Op::kAnd},       {"atan", Op::kAtan},
    {"bitshift", Op::kBitshift}, {"ceiling", Op::kCeiling}, {"copy", Op::kCopy}, {"cos", Op::kCos},
    {"cvi", Op::kCvi},     {"cvr", Op::kCvr},         {"div", Op::kDiv},       {"dup", Op::kDup},
    {"eq", Op::kEq},       {"exch", Op::kExch},       {"exp", Op::kExp},       {"false", Op::kFalse},
    {"floor", Op::kFloor}, {"ge", Op::kGe},           {"gt", Op::kGt},         {"idiv", Op::kIdiv},
    {"index", Op::kIndex}, {"le", Op::kLe},           {"ln", Op::kLn},         {"log", Op::kLog},
    {"lt", Op::kLt},       {"mod", Op::kMod},         {"mul", Op::kMul},       {"ne", Op::kNe},
    {"neg", Op::kNeg},     {"not", Op::kNot},         {"or", Op::kOr},         {"pop", Op::kPop},
    {"roll", Op::kRoll},   {"round", Op::kRound},     {"sin", Op::kSin},       {"sqrt", Op::kSqrt},
    {"sub", Op::kSub},     {"true", Op::kTrue},       {"truncate", Op::kTruncate}, {"xor", Op::kXor},
};

// An operand together with its type. The type matters beyond its number: idiv, mod and bitshift
// take only integers, arithmetic refuses booleans, and results must not be booleans.
struct Value {
  enum Kind : uint8_t { kInt, kReal, kBool } kind = kReal;
  double v = 0;  // ints are kept exactly (|v| < 2^53); bools as 0 or 1
};

struct Instr {
  Op op;
  Value value;     // kPush
  // Indexes into Calculator::blocks; b stays -1 for kIf.
  int32_t a = -1;  // kIf, kIfElse: the blocks
  int32_t b = -1;
};

// Runs a compiled program on a stack of operands. The program has no loops and each nested block
// belongs to one instruction, so an instruction runs at most once per evaluation.
class Calculator final : public Function {
 public:
  std::vector<double> domain, range;
  std::vector<std::vector<Instr>> blocks;  // block 0 is the program

  void Run(std::span<const double> in, std::span<double> out) const override {
    std::vector<Value> stack;
    stack.reserve(kMaxCalculatorStack);
    for (int32_t i = 0; i < inputs_; ++i) {
      // Inputs are pushed in order, so the last one is on top. They enter as reals even when
      // whole, so a program has to apply cvi before using one with idiv or mod.
      Push(stack, {Value::kReal, Clip(in[static_cast<size_t>(i)], domain[2 * i], domain[2 * i + 1])});
    }
    Exec(0, stack, 0);
    if (stack.size() < static_cast<size_t>(outputs_)) Fail(ErrorCode::kBadArgument, "calculator left too few results");
    // Results are the topmost outputs_ entries, with the last output on top. Anything below them
    // is ignored: five entries and three outputs give base 2.
    const size_t base = stack.size() - static_cast<size_t>(outputs_);
    const size_t count = std::min(out.size(), static_cast<size_t>(outputs_));
    for (size_t j = 0; j < count; ++j) {
      const Value& v = stack[base + j];
      if (v.kind == Value::kBool) Fail(ErrorCode::kBadArgument, "calculator result is not a number");
      out[j] = Clip(v.v, range[2 * j], range[2 * j + 1]);
    }
  }

 private:
  static void Push(std::vector<Value>& s, Value v) {
    if (s.size() >= static_cast<size_t>(kMaxCalculatorStack)) Fail(ErrorCode::kLimitExceeded, "calculator stack overflow");
    // The one place where numeric overflow and undefined results are caught, so operators such as
    // mul and exp can push whatever they computed.
    if (v.kind != Value::kBool && !std::isfinite(v.v)) Fail(ErrorCode::kBadArgument, "calculator result out of range");
    s.push_back(v);
  }
  static Value Pop(std::vector<Value>& s) {
    if (s.empty()) Fail(ErrorCode::kBadArgument, "calculator stack underflow");
    Value v = s.back();
    s.pop_back();
    return v;
  }
  static double Num(const Value& v) {
    if (v.kind == Value::kBool) Fail(ErrorCode::kBadArgument, "calculator operand is not a number");
    return v.v;
  }
  static int64_t Int(const Value& v) {
    if (v.kind != Value::kInt) Fail(ErrorCode::kBadArgument, "calculator operand is not an integer");
    return static_cast<int64_t>(v.v);
  }
  static bool Bool(const Value& v) {
    if (v.kind != Value::kBool) Fail(ErrorCode::kBadArgument, "calculator operand is not a boolean");
    return v.v != 0;
  }
  static Value MakeInt(int64_t i) {
    // Integers beyond 32 bits become reals, as in PostScript.
    if (i > INT32_MAX || i < INT32_MIN) return {Value::kReal, static_cast<double>(i)};
    return {Value::kInt, static_cast<double>(i)};
  }
  // The result is an integer only when both operands are and it fits: 2 3 add gives integer 5,
  // while 2147483647 1 add gives a real.
  static Value Arith(const Value& a, const Value& b, double r) {
    if (a.kind == Value::kInt && b.kind == Value::kInt && std::fabs(r) <= INT32_MAX) return {Value::kInt, r};
    return {Value::kReal, r};
  }

  // Runs one block, calling itself for if and ifelse with the same stack, so a nested block sees
  // and changes the operands of the block around it.
  void Exec(int32_t block, std::vector<Value>& s, int depth) const {
    if (depth > kMaxProgramNesting) Fail(ErrorCode::kLimitExceeded, "calculator nesting too deep");
    for (const Instr& ins : blocks[static_cast<size_t>(block)]) {
      switch (ins.op) {
        case Op::kPush: Push(s, ins.value); break;
        case Op::kIf: if (Bool(Pop(s))) Exec(ins.a, s, depth + 1); break;
        case Op::kIfElse: Exec(Bool(Pop(s)) ? ins.a : ins.b, s, depth + 1); break;
        // Num is called only for its type check, which refuses booleans. MakeInt turns the result
        // into a real when negating the lowest 32-bit integer leaves the integer range.
        case Op::kAbs: { Value a = Pop(s); Num(a); a.v = std::fabs(a.v); if (a.kind == Value::kInt) a = MakeInt(static_cast<int64_t>(a.v)); Push(s, a); break; }
        case Op::kNeg: { Value a = Pop(s); Num(a); a.v = -a.v; if (a.kind == Value::kInt) a = MakeInt(static_cast<int64_t>(a.v)); Push(s, a); break; }
        // The right operand is on top and must be popped first. Declarators in one declaration are
        // evaluated left to right, whereas two Pop calls as arguments of one call would have no
        // fixed order.
        case Op::kAdd: { Value b = Pop(s), a = Pop(s); Push(s, Arith(a, b, Num(a) + Num(b))); break; }
        case Op::kSub: { Value b = Pop(s), a = Pop(s); Push(s, Arith(a, b, Num(a) - Num(b))); break; }
        case Op::kMul: { Value b = Pop(s), a = Pop(s); Push(s, Arith(a, b, Num(a) * Num(b))); break; }
        case Op::kDiv: {
          const double b = Num(Pop(s)), a = Num(Pop(s));
          if (b == 0) Fail(ErrorCode::kBadArgument, "calculator division by zero");
          Push(s, {Value::kReal, a / b});
          break;
        }
        case Op::kIdiv:
        case Op::kMod: {
          const int64_t b = Int(Pop(s)), a = Int(Pop(s));
          if (b == 0) Fail(ErrorCode::kBadArgument, "calculator division by zero");
          // Division is done in 64 bits, so -2147483648 by -1 does not overflow; it becomes the
          // real 2147483648. The quotient is cut towards zero and the remainder takes the
          // dividend's sign: -5 3 idiv is -1 and -5 3 mod is -2.
          Push(s, MakeInt(ins.op == Op::kIdiv ? a / b : a % b));
          break;
        }
        case Op::kAtan: {
          const double den = Num(Pop(s)), num = Num(Pop(s));
          if (num == 0 && den == 0) Fail(ErrorCode::kBadArgument, "calculator atan undefined");
          double deg = std::atan2(num, den) * 180.0 / std::numbers::pi;
          // PostScript angles run from 0 to 360 degrees, while atan2 gives -180 to 180: -1 0 atan
          // is -90 and becomes 270.
          if (deg < 0) deg += 360;
          Push(s, {Value::kReal, deg});
          break;
        }
        // This and the next three operators keep the operand's type, so 3.2 ceiling leaves the
        // real 4.0, which idiv still refuses without cvi.
        case Op::kCeiling: { Value a = Pop(s); a.v = std::ceil(Num(a)); Push(s, a); break; }
        case Op::kFloor: { Value a = Pop(s); a.v = std::floor(Num(a)); Push(s, a); break; }
        // Halves go up, as PostScript requires: 6.5 gives 7 and -6.5 gives -6, where std::round
        // would give -7.
        case Op::kRound: { Value a = Pop(s); a.v = std::floor(Num(a) + 0.5); Push(s, a); break; }
        case Op::kTruncate: { Value a = Pop(s); a.v = std::trunc(Num(a)); Push(s, a); break; }
        case Op::kSqrt: {
          const double a = Num(Pop(s));
          if (a < 0) Fail(ErrorCode::kBadArgument, "calculator sqrt of a negative number");
          Push(s, {Value::kReal, std::sqrt(a)});
          break;
        }
        case Op::kSin: Push(s, {Value::kReal, std::sin(Num(Pop(s)) * std::numbers::pi / 180.0)}); break;
        case Op::kCos: Push(s, {Value::kReal, std::cos(Num(Pop(s)) * std::numbers::pi / 180.0)}); break;
        // The exponent is on top, the base below it. A negative base with a fractional exponent
        // gives no number and is refused by Push.
        case Op::kExp: { const double e = Num(Pop(s)), b = Num(Pop(s)); Push(s, {Value::kReal, std::pow(b, e)}); break; }
        case Op::kLn:
        case Op::kLog: {
          const double a = Num(Pop(s));
          if (a <= 0) Fail(ErrorCode::kBadArgument, "calculator logarithm of a non-positive number");
          Push(s, {Value::kReal, ins.op == Op::kLn ? std::log(a) : std::log10(a)});
          break;
        }
        case Op::kCvi: {
          const double a = std::trunc(Num(Pop(s)));
          // Checked before the conversion, because converting a double that does not fit the
          // integer type is undefined.
          if (std::fabs(a) > INT32_MAX) Fail(ErrorCode::kBadArgument, "calculator cvi out of range");
          Push(s, MakeInt(static_cast<int64_t>(a)));
          break;
        }
        case Op::kCvr: Push(s, {Value::kReal, Num(Pop(s))}); break;
        case Op::kEq:
        case Op::kNe: {
          const Value b = Pop(s), a = Pop(s);
          // Integers and reals compare by value, so 1 equals 1.0. A boolean never equals a number,
          // although true is stored as 1.
          const bool same = (a.kind == Value::kBool) == (b.kind == Value::kBool) && a.v == b.v;
          // For ne the comparison of the two flags inverts the result, so one expression serves
          // both operators.
          Push(s, {Value::kBool, (ins.op == Op::kEq) == same ? 1.0 : 0.0});
          break;
        }
        case Op::kGe: case Op::kGt: case Op::kLe: case Op::kLt: {
          const double b = Num(Pop(s)), a = Num(Pop(s));
          const bool r = ins.op == Op::kGe ? a >= b : ins.op == Op::kGt ? a > b : ins.op == Op::kLe ? a <= b : a < b;
          Push(s, {Value::kBool, r ? 1.0 : 0.0});
          break;
        }
        case Op::kAnd: case Op::kOr: case Op::kXor: {
          const Value b = Pop(s), a = Pop(s);
          // Two booleans are combined logically and two integers bit by bit. A mixed pair reaches
          // Int, which refuses the boolean.
          if (a.kind == Value::kBool && b.kind == Value::kBool) {
            const bool x = a.v != 0, y = b.v != 0;
            const bool r = ins.op == Op::kAnd ? (x && y) : ins.op == Op::kOr ? (x || y) : (x != y);
            Push(s, {Value::kBool, r ? 1.0 : 0.0});
          } else {
            const int64_t x = Int(a), y = Int(b);
            Push(s, MakeInt(ins.op == Op::kAnd ? (x & y) : ins.op == Op::kOr ? (x | y) : (x ^ y)));
          }
          break;
        }
        case Op::kNot: {
          const Value a = Pop(s);
          if (a.kind == Value::kBool) Push(s, {Value::kBool, a.v != 0 ? 0.0 : 1.0});
          else Push(s, MakeInt(~Int(a)));
          break;
        }
        case Op::kBitshift: {
          const int64_t shift = Int(Pop(s));
          // Shifting is done on 32 unsigned bits, so a right shift fills with zeros: -1 -28
          // bitshift gives 15. A positive count shifts left, and counts of 32 or more either way
          // leave r at 0, since C++ does not define such shifts.
          const uint32_t a = static_cast<uint32_t>(static_cast<int32_t>(Int(Pop(s))));
          uint32_t r = 0;
          if (shift > 0 && shift < 32) r = a << shift;
          else if (shift < 0 && shift > -32) r = a >> (-shift);
          else if (shift == 0) r = a;
          Push(s, MakeInt(static_cast<int32_t>(r)));
          break;
        }
        case Op::kTrue: Push(s, {Value::kBool, 1}); break;
        case Op::kFalse: Push(s, {Value::kBool, 0}); break;
        case Op::kDup: { const Value a = Pop(s); Push(s, a); Push(s, a); break; }
        case Op::kExch: { const Value b = Pop(s), a = Pop(s); Push(s, b); Push(s, a); break; }
        case Op::kPop: Pop(s); break;
        case Op::kCopy: {
          const int64_t n = Int(Pop(s));
          if (n < 0 || static_cast<size_t>(n) > s.size()) Fail(ErrorCode::kBadArgument, "calculator copy out of range");
          // Fixed before the loop because each Push makes the stack grow. With 1 2 on the stack
          // and n = 2 the result is 1 2 1 2.
          const size_t from = s.size() - static_cast<size_t>(n);
          for (size_t k = 0; k < static_cast<size_t>(n); ++k) Push(s, s[from + k]);
          break;
        }
        case Op::kIndex: {
          const int64_t n = Int(Pop(s));
          // Index 0 is the top entry, so n must be less than the stack size, whereas copy may take
          // the whole stack.
          if (n < 0 || static_cast<size_t>(n) >= s.size()) Fail(ErrorCode::kBadArgument, "calculator index out of range");
          Push(s, s[s.size() - 1 - static_cast<size_t>(n)]);
          break;
        }
        case Op::kRoll: {
          int64_t j = Int(Pop(s));
          const int64_t n = Int(Pop(s));
          if (n < 0 || static_cast<size_t>(n) > s.size()) Fail(ErrorCode::kBadArgument, "calculator roll out of range");
          // Rolling no entries does nothing, and returning here keeps the remainder below from
          // dividing by zero.
          if (n == 0) break;
          j %= n;
          // The remainder of a negative j is negative, so it is turned into the equal upward roll:
          // for n = 3, j = -1 becomes 2. Then a b c 3 1 roll gives c a b, and a b c 3 -1 roll
          // gives b c a.
          if (j < 0) j += n;
          std::rotate(s.end() - n, s.end() - j, s.end());
          break;
        }
      }
    }
  }
};

// A recursive parser that fills the blocks of a Calculator. It keeps references to the text and
// the calculator, so both must outlive it, and block 0 must exist before ParseProgram is called.
class CalculatorParser {
 public:
  CalculatorParser(const std::vector<uint8_t>& text, Calculator& fn) : text_(text), fn_(fn) {}

  void ParseProgram() {
    SkipSpace();
    if (Next() != "{") Fail(ErrorCode::kBadArgument, "calculator program does not start with {");
    ParseBlock(0);
    SkipSpace();
    // Only white space and comments may follow the closing brace.
    if (pos_ < text_.size()) Fail(ErrorCode::kBadArgument, "text after the calculator program");
  }

 private:
  static bool IsDelim(uint8_t c) { return c == '{' || c == '}' || c == '(' || c == ')' || c == '[' || c == ']' || c == '/' || c == '%' || c == '<' || c == '>'; }
  static bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0; }

  // A comment runs to the end of its line; the line end itself is then skipped as white space on
  // the next round.
  void SkipSpace() {
    while (pos_ < text_.size()) {
      if (IsSpace(text_[pos_])) {
        ++pos_;
      } else if (text_[pos_] == '%') {
        while (pos_ < text_.size() && text_[pos_] != '\n' && text_[pos_] != '\r') ++pos_;
      } else {
        break;
      }
    }
  }
  // Returns an empty string only at the end of the text, which ParseBlock uses as its end test.
  // Each delimiter is a token of its own, so strings, names and arrays reach Token as single
  // characters and are refused there.
  std::string Next() {
    SkipSpace();
    if (pos_ >= text_.size()) return {};
    if (IsDelim(text_[pos_])) return std::string(1, static_cast<char>(text_[pos_++]));
    const size_t start = pos_;
    while (pos_ < text_.size() && !IsSpace(text_[pos_]) && !IsDelim(text_[pos_])) ++pos_;
    return std::string(text_.begin() + static_cast<std::ptrdiff_t>(start), text_.begin() + static_cast<std::ptrdiff_t>(pos_));
  }
  std::string Peek() {
    const size_t save = pos_;
    std::string t = Next();
    pos_ = save;
    return t;
  }

  // Parses up to the closing brace into block index b.
  void ParseBlock(int32_t b) {
    // The program's outer braces count as the first level. The limit bounds the recursion here
    // and, since Exec follows the same nesting, at run time too.
    if (++nesting_ > kMaxProgramNesting) Fail(ErrorCode::kLimitExceeded, "calculator program nested too deep");
    for (;;) {
      const std::string t = Next();
      if (t.empty()) Fail(ErrorCode::kBadArgument, "calculator program ends inside a procedure");
      if (t == "}") break;
      // A brace opens the block of an if, or the first of two blocks of an ifelse; the operator
      // comes after them. For { dup 0 lt { neg } if } block 0 becomes dup, push 0, lt and kIf with
      // a = 1, and block 1 holds neg.
      if (t == "{") {
        const int32_t first = NewBlock();
        ParseBlock(first);
        int32_t second = -1;
        if (Peek() == "{") {
          Next();
          second = NewBlock();
          ParseBlock(second);
        }
        const std::string op = Next();
        Instr ins{second < 0 ? Op::kIf : Op::kIfElse, {}, first, second};
        if ((second < 0 && op != "if") || (second >= 0 && op != "ifelse")) {
          Fail(ErrorCode::kBadArgument, "calculator procedure not followed by if or ifelse");
        }
        // The block is looked up by index each time, because NewBlock can move the outer vector's
        // contents and a reference kept across the nested parsing would dangle.
        fn_.blocks[static_cast<size_t>(b)].push_back(ins);
        continue;
      }
      fn_.blocks[static_cast<size_t>(b)].push_back(Token(t));
    }
    --nesting_;
  }
  int32_t NewBlock() {
    fn_.blocks.emplace_back();
    return static_cast<int32_t>(fn_.blocks.size() - 1);
  }
  static Instr Token(const std::string& t) {
    // Operator names are tried first; what is left has to be a number. A lone "if" without a block
    // fails as an unknown token.
    for (const OpName& o : kOps) {
      if (t == o.name) return Instr{o.op, {}, -1, -1};
    }
    // A number: an integer when it has no point or exponent.
    char* end = nullptr;
    // The spelling decides the type: 5 is an integer, while 5.0 and 1e2 are reals. An integer
    // spelling too large for 32 bits, such as 3000000000, becomes a real.
    const bool isInt = t.find_first_of(".eE") == std::string::npos;
    const double v = std::strtod(t.c_str(), &end);
    // The number must use up the whole token, so 12abc is refused, and so are the infinity and NaN
    // spellings that strtod accepts.
    if (t.empty() || end != t.c_str() + t.size() || !std::isfinite(v)) {
      Fail(ErrorCode::kBadArgument, "calculator program holds an unknown token: " + t.substr(0, 32));
    }
    Instr ins{Op::kPush, {}, -1, -1};
    ins.value = (isInt && std::fabs(v) <= INT32_MAX) ? Value{Value::kInt, v} : Value{Value::kReal, v};
    return ins;
  }

  const std::vector<uint8_t>& text_;
  Calculator& fn_;
  size_t pos_ = 0;
  int nesting_ = 0;
};

}  // namespace

// Stands outside the unnamed namespace because Function names pdfl::FunctionParser as its friend.
// That friendship lets it set inputs_ and outputs_.
class FunctionParser {
 public:
  static std::unique_ptr<Function> Parse(const CosObj& obj, int depth) {
    // Tested before anything is read, so a stitching function that contains itself ends here
    // instead of recursing without end. The outermost function has depth 0.
    if (depth > kMaxFunctionDepth) Fail(ErrorCode::kLimitExceeded, "functions nested too deep");
    if (!obj.IsDictionary() && !obj.IsStream()) Fail(ErrorCode::kWrongType, "function is not a dictionary");
    const std::optional<int32_t> type = obj.Get("FunctionType").AsInteger();
    if (!type) Fail(ErrorCode::kWrongType, "function has no FunctionType");
    const std::vector<double> domain = NumberArray(obj, "Domain", true);
    if (domain.empty() || domain.size() % 2 != 0) Fail(ErrorCode::kBadArgument, "function Domain is not in pairs");
    for (size_t i = 0; i < domain.size(); i += 2) {
      // Equal ends are allowed and leave a single legal input value.
      if (domain[i] > domain[i + 1]) Fail(ErrorCode::kBadArgument, "function Domain is reversed");
    }
    // Sampled and calculator functions take their output count from Range, so they cannot do
    // without it. The other two types use it only for clipping.
    std::vector<double> range = NumberArray(obj, "Range", *type == 0 || *type == 4);
    if (range.size() % 2 != 0 || range.size() / 2 > static_cast<size_t>(kMaxOutputs)) {
      Fail(ErrorCode::kBadArgument, "function Range is not in pairs");
    }
    const int32_t m = static_cast<int32_t>(domain.size() / 2);
    const int32_t nRange = static_cast<int32_t>(range.size() / 2);
    switch (*type) {
      case 0: return ParseSampled(obj, domain, range, m, nRange);
      case 2: return ParseExponential(obj, domain, range, m);
      case 3: return ParseStitching(obj, domain, range, m, depth);
      case 4: return ParseCalculator(obj, domain, range, m, nRange);
      default: Fail(ErrorCode::kBadArgument, "unknown FunctionType " + std::to_string(*type));
    }
  }

 private:
  static std::unique_ptr<Function> ParseSampled(const CosObj& obj, const std::vector<double>& domain,
                                                const std::vector<double>& range, int32_t m, int32_t n) {
    if (!obj.IsStream()) Fail(ErrorCode::kWrongType, "sampled function is not a stream");
    if (m > kMaxSampledInputs) Fail(ErrorCode::kLimitExceeded, "sampled function has too many inputs");
    if (n < 1) Fail(ErrorCode::kBadArgument, "sampled function has no outputs");
    auto f = std::make_unique<Sampled>();
    f->domain = domain;
    f->range = range;
    const CosObj sizes = obj.Get("Size");
    if (!sizes.IsArray() || sizes.Size() != m) Fail(ErrorCode::kBadArgument, "sampled function Size does not fit Domain");
    uint64_t samples = static_cast<uint64_t>(n);
    for (int32_t i = 0; i < m; ++i) {
      const std::optional<int32_t> s = sizes.At(i).AsInteger();
      if (!s || *s < 1) Fail(ErrorCode::kBadArgument, "sampled function Size is not a positive integer");
      f->size.push_back(*s);
      samples *= static_cast<uint64_t>(*s);
      // Checked after each factor so that the product cannot overflow: it is at most 2^29 before a
      // multiplication by less than 2^31. The limit is the sample count of a full table at one bit
      // each; the exact byte limit is applied once the width is known.
      if (samples > kMaxSampleBytes * 8) Fail(ErrorCode::kLimitExceeded, "sampled function too large");
    }
    const std::optional<int32_t> bps = obj.Get("BitsPerSample").AsInteger();
    if (!bps || (*bps != 1 && *bps != 2 && *bps != 4 && *bps != 8 && *bps != 12 && *bps != 16 && *bps != 24 && *bps != 32)) {
      Fail(ErrorCode::kBadArgument, "sampled function BitsPerSample is not valid");
    }
    f->bps = *bps;
    f->encode = NumberArray(obj, "Encode", false);
    if (f->encode.empty()) {
      for (int32_t i = 0; i < m; ++i) {
        f->encode.push_back(0);
        // The default Encode covers the whole grid, from the first to the last point of each
        // input.
        f->encode.push_back(f->size[static_cast<size_t>(i)] - 1);
      }
    } else if (f->encode.size() != 2 * static_cast<size_t>(m)) {
      Fail(ErrorCode::kBadArgument, "sampled function Encode does not fit Domain");
    }
    f->decode = NumberArray(obj, "Decode", false);
    // Without Decode, the lowest sample value maps to the low end of Range and the highest to the
    // high end.
    if (f->decode.empty()) f->decode = range;
    if (f->decode.size() != 2 * static_cast<size_t>(n)) Fail(ErrorCode::kBadArgument, "sampled function Decode does not fit Range");
    const uint64_t bits = samples * static_cast<uint64_t>(*bps);
    // Rounded up to whole bytes: three 12-bit samples are 36 bits and need 5 bytes.
    const uint64_t bytes = (bits + 7) / 8;
    if (bytes > kMaxSampleBytes) Fail(ErrorCode::kLimitExceeded, "sampled function too large");
    f->data = ReadUpTo(obj, static_cast<size_t>(bytes));
    if (f->data.size() < bytes) Fail(ErrorCode::kDamaged, "sampled function data shorter than its samples");
    // One spare byte lets 12-bit samples read two bytes at the end.
    f->data.push_back(0);
    f->inputs_ = m;
    f->outputs_ = n;
    return f;
  }

  static std::unique_ptr<Function> ParseExponential(const CosObj& obj, const std::vector<double>& domain,
                                                    const std::vector<double>& range, int32_t m) {
    if (m != 1) Fail(ErrorCode::kBadArgument, "exponential function takes one input");
    auto f = std::make_unique<Exponential>();
    f->d0 = domain[0];
    f->d1 = domain[1];
    f->c0 = NumberArray(obj, "C0", false);
    f->c1 = NumberArray(obj, "C1", false);
    // Each default has one entry, so a function that gives only one of C0 and C1 must give it with
    // a single value, or the length check below refuses it.
    if (f->c0.empty()) f->c0 = {0.0};
    if (f->c1.empty()) f->c1 = {1.0};
    if (f->c0.size() != f->c1.size() || f->c0.size() > static_cast<size_t>(kMaxOutputs)) {
      Fail(ErrorCode::kBadArgument, "exponential function C0 and C1 differ in length");
    }
    const std::optional<double> e = obj.Get("N").AsReal();
    if (!e || !std::isfinite(*e)) Fail(ErrorCode::kWrongType, "exponential function has no N");
    f->exponent = *e;
    if (!range.empty() && range.size() != 2 * f->c0.size()) Fail(ErrorCode::kBadArgument, "exponential function Range does not fit C0");
    f->range = range;
    f->inputs_ = 1;
    f->outputs_ = static_cast<int32_t>(f->c0.size());
    return f;
  }

  static std::unique_ptr<Function> ParseStitching(const CosObj& obj, const std::vector<double>& domain,
                                                  const std::vector<double>& range, int32_t m, int depth) {
    if (m != 1) Fail(ErrorCode::kBadArgument, "stitching function takes one input");
    auto f = std::make_unique<Stitching>();
    f->d0 = domain[0];
    f->d1 = domain[1];
    const CosObj fns = obj.Get("Functions");
    // At least one part is needed here: with none, k - 1 would wrap round in the Bounds check and
    // parts[0] would not exist.
    if (!fns.IsArray() || fns.Size() < 1) Fail(ErrorCode::kWrongType, "stitching function has no Functions");
    const size_t k = static_cast<size_t>(fns.Size());
    f->bounds = NumberArray(obj, "Bounds", true);
    f->encode = NumberArray(obj, "Encode", true);
    if (f->bounds.size() != k - 1 || f->encode.size() != 2 * k) Fail(ErrorCode::kBadArgument, "stitching function Bounds or Encode do not fit");
    double last = f->d0;
    for (double b : f->bounds) {
      // Run walks the bounds in order and relies on this. Equal neighbours and bounds at the ends
      // of the domain are accepted.
      if (b < last || b > f->d1) Fail(ErrorCode::kBadArgument, "stitching function Bounds out of order");
      last = b;
    }
    for (size_t i = 0; i < k; ++i) {
      // The only recursion between functions, so depth counts nested stitching functions alone.
      auto part = Parse(fns.At(static_cast<int32_t>(i)), depth + 1);
      if (part->InputCount() != 1) Fail(ErrorCode::kBadArgument, "stitched function takes more than one input");
      if (i > 0 && part->OutputCount() != f->parts[0]->OutputCount()) Fail(ErrorCode::kBadArgument, "stitched functions differ in outputs");
      f->parts.push_back(std::move(part));
    }
    const int32_t n = f->parts[0]->OutputCount();
    if (!range.empty() && range.size() != 2 * static_cast<size_t>(n)) Fail(ErrorCode::kBadArgument, "stitching function Range does not fit");
    f->range = range;
    f->inputs_ = 1;
    f->outputs_ = n;
    return f;
  }

  static std::unique_ptr<Function> ParseCalculator(const CosObj& obj, const std::vector<double>& domain,
                                                   const std::vector<double>& range, int32_t m, int32_t n) {
    if (!obj.IsStream()) Fail(ErrorCode::kWrongType, "calculator function is not a stream");
    if (n < 1) Fail(ErrorCode::kBadArgument, "calculator function has no outputs");
    if (m > kMaxCalculatorStack) Fail(ErrorCode::kLimitExceeded, "calculator function has too many inputs");
    auto f = std::make_unique<Calculator>();
    f->domain = domain;
    f->range = range;
    // Asking for one byte more than allowed tells a program of exactly the limit from a longer
    // one.
    std::vector<uint8_t> text = ReadUpTo(obj, kMaxProgramBytes + 1);
    if (text.size() > kMaxProgramBytes) Fail(ErrorCode::kLimitExceeded, "calculator program too long");
    // Block 0 has to exist before parsing, since ParseProgram fills it without creating it.
    f->blocks.emplace_back();
    CalculatorParser(text, *f).ParseProgram();
    f->inputs_ = m;
    f->outputs_ = n;
    return f;
  }
};

std::unique_ptr<Function> Function::Parse(const CosObj& obj) {
  return Guard([&] { return FunctionParser::Parse(obj, 0); });
}

void Function::Evaluate(std::span<const double> in, std::span<double> out) const {
  // Run reads its inputs by index without looking at the span's size, so a short span has to be
  // stopped here.
  if (in.size() < static_cast<size_t>(inputs_)) Fail(ErrorCode::kBadArgument, "function given too few inputs");
  Guard([&] { Run(in, out); });
}

void ApplyFunction(const CosObj& obj, std::span<const double> in, std::span<double> out) {
  // Parses afresh on each call, which for a sampled function means reading its whole table.
  // Callers with many points should keep the result of Parse and call Evaluate on it.
  Function::Parse(obj)->Evaluate(in, out);
}

}  // namespace pdfl
