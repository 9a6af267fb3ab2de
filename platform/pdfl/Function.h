// PDF functions (types 0 sampled, 2 exponential, 3 stitching, 4 PostScript
// calculator), parsed from their Cos objects and evaluated.
//
// Function::Parse reads and checks the whole function once (a sampled
// function's samples, a calculator function's program); Evaluate may then be
// called any number of times. Damaged functions are refused by Parse;
// Evaluate fails only for errors that show at run time (a calculator program
// that overflows or underflows its stack, a wrong operand type).
//
// Errors are thrown as pdfl::Error: kWrongType (not a function, a required
// entry missing or of the wrong type), kBadArgument (inconsistent entries,
// too few inputs, a run-time program error), kLimitExceeded (nesting, sizes
// or the calculator's stack beyond the limits below), kDamaged (sample data
// shorter than the function needs).
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/pdfl/Cos.h"

namespace pdfl {

// Nesting of stitching functions; deeper nesting is a loop of references.
inline constexpr int kMaxFunctionDepth = 8;
// Entries of a calculator function's operand stack (the PDF reference's
// implementation limit).
inline constexpr int kMaxCalculatorStack = 100;

class Function {
 public:
  virtual ~Function() = default;

  // Parses a function dictionary or stream. Throws Error as above.
  static std::unique_ptr<Function> Parse(const CosObj& obj);

  // Number of inputs the function takes and outputs it gives.
  int32_t InputCount() const { return inputs_; }
  int32_t OutputCount() const { return outputs_; }

  // Evaluates the function at in (at least InputCount values; extra ones are
  // ignored) and writes min(out.size(), OutputCount()) outputs. Throws Error
  // (kBadArgument for too few inputs or a run-time program error,
  // kLimitExceeded for a calculator stack overflow); out may then hold
  // partial results.
  void Evaluate(std::span<const double> in, std::span<double> out) const;

 protected:
  Function() = default;
  virtual void Run(std::span<const double> in, std::span<double> out) const = 0;

  int32_t inputs_ = 0;
  int32_t outputs_ = 0;

  friend class FunctionParser;
};

// Parses and evaluates in one call (the library's "apply a function").
// Throws like Parse and Evaluate.
void ApplyFunction(const CosObj& obj, std::span<const double> in, std::span<double> out);

}  // namespace pdfl
