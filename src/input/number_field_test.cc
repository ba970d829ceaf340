// SPDX-License-Identifier: MIT
#include "input/number_field.h"

#include <gtest/gtest.h>

#include <optional>

namespace quoxel {
namespace {

// Runs field_to_integer over a table of texts and compares each result with the expected whole
// number, or with nullopt where the rounded value leaves the 16-bit range. The rows exercise the
// sign, leading zeros, fraction, exponent, half-to-even rounding and both range edges, and each
// row stands alone.
TEST(FieldToInteger, DecimalFormAndRounding) {
  struct Case {
    const char* name;
    const char* field;
    // nullopt stands for out of range only; a field without digits expects 0.
    std::optional<int> value;
  } const cases[] = {
      {"plain", "365", 365},
      {"plus sign", "+12", 12},
      {"minus zero", "-0", 0},
      {"leading tab and LF", "\t\n-7", -7},
      {"fraction only", ".5", 0},
      {"fraction only above half", ".51", 1},
      {"trailing point", "5.", 5},
      {"half to even", "12.5", 12},
      {"half to even up", "13.5", 14},
      {"just above half", "2.5000000000000000000001", 3},
      {"just below half", "2.4999999999999999999999", 2},
      {"exponent lower case", "2e2", 200},
      {"fraction with a leading zero", "2.05", 2},
      {"leading zero in the fraction, exponent", "2.05E1", 20},
      {"fraction of zeros first, exponent", "0.05E2", 5},
      {"two leading zeros in the fraction", "1.005E3", 1005},
      {"leading zeros decide the half", "0.0051E2", 1},
      {"exponent D", "1D3", 1000},
      {"exponent d with sign", "15d-1", 2},
      {"negative exponent", "12345E-4", 1},
      {"exponent without digits", "7E", 7},
      {"exponent sign without digits", "7E+", 7},
      {"scan stops at a letter", "42abc", 42},
      {"a second point stops", "1.2.3", 1},
      {"no digits", "abc", 0},
      {"sign alone", "-", 0},
      {"point alone", ".", 0},
      {"empty", "", 0},
      {"hexadecimal is not decimal", "0x10", 0},
      {"inf is not a number", "inf", 0},
      {"nan is not a number", "nan", 0},
      {"huge exponent", "1e999", std::nullopt},
      {"huge negative exponent", "1e-999", 0},
      {"zero with huge exponent", "0e999999", 0},
      {"many leading zeros", "000000000000032767", 32767},
      {"edge high", "32767.4999", 32767},
      {"edge high out", "32767.5", std::nullopt},
      {"edge low rounds in", "-32768.5", -32768},
      {"edge low out", "-32768.51", std::nullopt},
      {"six digits", "100000", std::nullopt},
      {"long digit run", "99999999999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.field);
    // Take 0.0051E2: the digits are 51 with the point at -2, which the exponent moves to 0. The
    // whole part is 0, the next digit is 5 and the 1 after it lies beyond the half, so the result
    // is 1.
    const std::optional<std::int16_t> got = field_to_integer(c.field);
    // This has to be an ASSERT: it guarantees that c.value holds a number when got does, before
    // both are dereferenced.
    ASSERT_EQ(got.has_value(), c.value.has_value());
    if (got) {
      EXPECT_EQ(*got, *c.value);
    }
  }
}

}  // namespace
}  // namespace quoxel
