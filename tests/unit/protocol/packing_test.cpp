#include "protocol/packing.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "protocol/codes.h"

namespace qnt {
namespace {

struct PackCase {
  std::int32_t a, b;
  std::uint64_t packed;
  std::int32_t backA, backB;  // what arrives: the low 16 bits, signed
};

template <std::size_t N>
void ExpectPacked(const PackCase (&cases)[N]) {
  for (const PackCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << "," << c.b);
    const LParam packed = PackShortPair(c.a, c.b);
    EXPECT_EQ(static_cast<std::uint64_t>(packed), c.packed);
    const ShortPair back = UnpackShortPair(packed);
    EXPECT_EQ(back.a, c.backA);
    EXPECT_EQ(back.b, c.backB);
  }
}

TEST(PackShortPair, PacksLow16BitsAndSignExtendsTheHighWord) {
  const PackCase cases[] = {
      {1920, 1080, 0x04380780u, 1920, 1080},
      {-5, -10, 0xFFFFFFFFFFF6FFFBull, -5, -10},
      {-8, 16, 0x0010FFF8u, -8, 16},
      {-1920, -200, static_cast<std::uint64_t>(std::int64_t{-13043584}), -1920, -200},
      {32767, -32767, 0xFFFFFFFF80017FFFull, 32767, -32767},
  };
  ExpectPacked(cases);
}

// Out of range is clamped to the limit, never wrapped into a value of the
// other sign: a window that far off stays that far off.
TEST(PackShortPair, ClampsWhatLies16BitsAway) {
  const PackCase cases[] = {
      {0, 40000, 0x7FFF0000u, 0, 32767},
      {70000, 0, 0x00007FFFu, 32767, 0},
      {-32768, -32768, 0xFFFFFFFF80018001ull, -32767, -32767},
      {-30000000, 44680602, 0x7FFF8001u, -32767, 32767},
      {INT32_MIN, INT32_MAX, 0x7FFF8001u, -32767, 32767},
  };
  ExpectPacked(cases);
}

TEST(UnpackShortPair, IgnoresBits32To63) {
  const ShortPair pair = UnpackShortPair(static_cast<LParam>(0x12345678FFF6FFFBull));
  EXPECT_EQ(pair.a, -5);
  EXPECT_EQ(pair.b, -10);
}

TEST(MakeFunctionParam, CarriesCodeLowAndExtraHigh) {
  const WParam sizing = MakeFunctionParam(FnSizing, kWmszBottomRight);
  EXPECT_EQ(sizing, 0x00080002u);
  EXPECT_EQ(sizing, 524290u);
  EXPECT_EQ(FunctionCodeOf(sizing), FnSizing);
  EXPECT_EQ(FunctionExtraOf(sizing), 8);
  // A low word of 0xFFFF reads back as code -1, which no handler knows.
  EXPECT_EQ(FunctionCodeOf(0xFFFF), -1);
  EXPECT_EQ(FunctionCodeOf(MakeFunctionParam(FnActivated, 0)), FnActivated);
  EXPECT_EQ(FunctionExtraOf(MakeFunctionParam(FnActivated, 0)), 0);
}

TEST(SystemCodeOf, ReadsTheLow32BitsSigned) {
  EXPECT_EQ(SystemCodeOf(0xFFFFFFFF00000003ull), SysPlacedByHost);
  EXPECT_EQ(SystemCodeOf(0xFFFFFFFFull), -1);
}

TEST(SameWindow, ComparesTheLow32BitsAndNeverMatchesZero) {
  EXPECT_TRUE(SameWindow(0x80001234u, 0x80001234u));
  EXPECT_TRUE(SameWindow(0xFFFFFFFF80001234ull, 0x80001234u));  // sign-extended by a sender
  EXPECT_FALSE(SameWindow(0x80001235u, 0x80001234u));
  EXPECT_FALSE(SameWindow(0x100000000ull, 0));  // low bits 0: nothing, not even a null pair
  EXPECT_FALSE(SameWindow(0, 0));
}

}  // namespace
}  // namespace qnt
