/*
 * Builds one PDF whose catalogue lists a set of function objects, parses them back through the
 * opened document, and checks either the numbers Evaluate writes or the Error that is thrown. A
 * test case names its function by index in kFunctions, and Fn follows that index through the
 * catalogue's /F array to the object. The document is built and opened once, before the first
 * test, and shared by the whole suite. Because objects refer to each other by number, the order of
 * kFunctions is part of the test data.
 */
#include "platform/pdfl/Function.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pdfl/Document.h"
#include "platform/pdfl/Error.h"
#include "tests/pdfl/PdfTestTools.h"

namespace pdfl {
namespace {

// /Length comes from the string's size, so zero bytes inside data count, and the newline before
// endstream does not. Binary samples must therefore arrive as a std::string built with an explicit
// length.
std::string StreamObj(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

std::string Calculator(const std::string& domain, const std::string& range, const std::string& code) {
  return StreamObj("/FunctionType 4 /Domain [" + domain + "] /Range [" + range + "]", code);
}

// The loop runs to kMaxCalculatorStack inclusive, so the code pushes one number more than that
// constant even before the function's input is counted.
std::string Overflowing() {
  std::string code = "{";
  for (int i = 0; i <= kMaxCalculatorStack; ++i) code += " 1";
  return code + " }";
}

// The functions under test, as objects 4, 5, ... listed in the catalogue's
// /F array.
const std::vector<std::string> kFunctions = {
    /*0*/ Calculator("0 1", "0 1", "{ dup mul }"),
    /*1*/ Calculator("0 1", "0 1", "{ 0.5 gt { 1 } { 0 } ifelse }"),
    /*2*/ Calculator("0 1 0 1", "0 1 0 1 0 1", "{ 2 copy add 2 div }"),
    /*3*/ Calculator("0 1", "0 10 0 10 0 10", "{ pop 1 2 3 3 1 roll }"),
    /*4*/ StreamObj("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8", std::string("\x00\xFF", 2)),
    /*5*/ StreamObj("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 12", std::string("\x00\x0F\xFF", 3)),
    /*6*/ "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 2 >>",
    /*7*/ "<< /FunctionType 3 /Domain [0 1] /Functions [10 0 R 10 0 R] /Bounds [0.5] /Encode [0 1 1 0] >>",
    /*8*/ Calculator("0 1", "0 1", Overflowing()),
    /*9*/ Calculator("0 1", "0 1", "{ add add }"),
    /*10*/ StreamObj("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [256] /BitsPerSample 8", "0123456789"),
    /*11*/ Calculator("0 1", "0 1", "{ 1 foo }"),
    /*12*/ "<< /FunctionType 3 /Domain [0 1] /Functions [16 0 R] /Bounds [] /Encode [0 1] >>",
    /*13*/ "7",
    /*14*/ Calculator("0 1", "0 1", "{ 0 div }"),
    /*15*/ StreamObj("/FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [2 2] /BitsPerSample 8",
                     std::string("\x00\xFF\xFF\xFF", 4)),
};

class FunctionTest : public ::testing::Test {
 protected:
  // Opens the document once for the suite; the static pointers own the folder and the document
  // until TearDownTestSuite.
  static void SetUpTestSuite() {
    folder_ = new pdftest::TempFolder();
    std::vector<std::string> bodies = pdftest::OnePageBodies();
    std::string refs;
    // OnePageBodies fills objects 1 to 3, so function i becomes object 4 + i. Function 7 relies on
    // this when it names object 10, the exponential function 6, and function 12 when it names
    // object 16, itself. Inserting an entry earlier in the table shifts these numbers.
    for (size_t i = 0; i < kFunctions.size(); ++i) refs += std::to_string(4 + i) + " 0 R ";
    bodies[0] = "<< /Type /Catalog /Pages 2 0 R /F [" + refs + "] >>";
    bodies.insert(bodies.end(), kFunctions.begin(), kFunctions.end());
    const auto path = *folder_ / "functions.pdf";
    pdftest::WriteFile(path, pdftest::BuildPdf(bodies));
    doc_ = Document::Open(path.string()).release();
  }
  static void TearDownTestSuite() {
    delete doc_;
    delete folder_;
  }
  static CosObj Fn(int i) { return doc_->Catalog().Get("F").At(i); }

  static pdftest::TempFolder* folder_;
  static Document* doc_;
};
pdftest::TempFolder* FunctionTest::folder_ = nullptr;
Document* FunctionTest::doc_ = nullptr;

struct EvalCase {
  int function;
  std::vector<double> in;
  std::vector<double> expected;
  const char* what;
};

// Stitching at 0.75 shows the reversed encoding: the second part covers 0.5 to 1, /Encode maps
// 0.75 to 0.5, and squaring gives 0.25. The bilinear case averages the corners 0, 1, 1 and 1 to
// 0.75.
TEST_F(FunctionTest, EvaluatesEveryType) {
  const EvalCase cases[] = {
      {0, {0.5}, {0.25}, "calculator squares"},
      {0, {2.0}, {1.0}, "calculator input clipped to the domain"},
      {1, {0.7}, {1}, "ifelse true branch"},
      {1, {0.2}, {0}, "ifelse false branch"},
      {2, {0.2, 0.6}, {0.2, 0.6, 0.4}, "two inputs, three outputs"},
      {3, {0}, {3, 1, 2}, "roll"},
      {4, {0.25}, {0.25}, "sampled, 8 bits, interpolated"},
      {4, {1.0}, {1.0}, "sampled at the end of its domain"},
      {5, {0.5}, {0.5}, "sampled, 12 bits"},
      {6, {0.5}, {0.25}, "exponential"},
      {7, {0.25}, {0.25}, "stitching, first part"},
      {7, {0.75}, {0.25}, "stitching, second part with reversed encoding"},
      {15, {0.5, 0.5}, {0.75}, "sampled, two inputs, bilinear"},
  };
  for (const EvalCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<Function> f = Function::Parse(Fn(c.function));
    ASSERT_TRUE(f);
    ASSERT_EQ(f->OutputCount(), static_cast<int32_t>(c.expected.size()));
    // No case expects -1, so an output that Evaluate leaves untouched fails the comparison.
    std::vector<double> out(c.expected.size(), -1);
    f->Evaluate(c.in, out);
    for (size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], c.expected[i], 1e-3) << "output " << i;
  }
}

// When atParse is set, Parse itself has to throw; getting past it is reported as a failure.
struct ErrorCase {
  int function;
  bool atParse;
  ErrorCode code;
  const char* what;
};

TEST_F(FunctionTest, BadFunctionsFailWithTheirError) {
  const ErrorCase cases[] = {
      {8, false, ErrorCode::kLimitExceeded, "calculator stack overflow"},
      {9, false, ErrorCode::kBadArgument, "calculator stack underflow"},
      {10, true, ErrorCode::kDamaged, "sampled function with a short stream"},
      {11, true, ErrorCode::kBadArgument, "unknown operator"},
      {12, true, ErrorCode::kLimitExceeded, "stitching function that contains itself"},
      {13, true, ErrorCode::kWrongType, "not a function"},
      {14, false, ErrorCode::kBadArgument, "division by zero"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      std::unique_ptr<Function> f = Function::Parse(Fn(c.function));
      EXPECT_FALSE(c.atParse) << "parsed";
      double out[1] = {-1};
      const double in[1] = {0.5};
      f->Evaluate(in, out);
      // Reached only when neither Parse nor Evaluate threw.
      ADD_FAILURE() << "evaluated to " << out[0];
    } catch (const Error& e) {
      EXPECT_EQ(e.code(), c.code) << e.what();
    }
  }
}

// Function 2 has two inputs and gets one; out has room for its three outputs, so the input count
// is the only mismatch.
TEST_F(FunctionTest, TooFewInputsIsAnError) {
  std::unique_ptr<Function> f = Function::Parse(Fn(2));
  const double in[1] = {0.5};
  double out[3];
  try {
    f->Evaluate(in, out);
    ADD_FAILURE() << "evaluated";
  } catch (const Error& e) {
    EXPECT_EQ(e.code(), ErrorCode::kBadArgument);
  }
}

}  // namespace
}  // namespace pdfl
