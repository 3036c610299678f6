// Unit tests of Numero<T> on its own, with GoogleTest. Most tests are
// typed tests over int, float and double. They cover construction, input
// from cin, getValue, assignment and the operators. The floating types
// also get the IEEE 754 cases that the quotient and the comparisons meet.
// The expected values are written in the tests. For input, the oracle is
// the standard library's own extraction of a bare number from the same
// text. numero_is_free.h adds compile-time checks of Numero<T>'s layout.
#include "numero.h"
#include "numero_is_free.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <sstream>
#include <string>
#include <type_traits>

namespace {

// ---- Behaviour shared by every element type --------------------------------

// One comparison of two values, and what ==, > and < must return.
template <typename T> struct ComparisonCase {
    T left;
    T right;
    bool equal;
    bool greater;
    bool less;
};

// Compares bytes, not values, to tell that a value is untouched. A NaN is unequal to itself.
template <typename T> bool sameBits(T a, T b)
{
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): the bit pattern is the point
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// An expected NaN matches any NaN. Any other expected value must be equal.
template <typename T> void expectValue(T actual, T expected)
{
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << actual;
    } else {
        EXPECT_EQ(actual, expected);
    }
}

template <typename T> void expectComparisons(const ComparisonCase<T>& c)
{
    SCOPED_TRACE(testing::Message() << c.left << " vs " << c.right);
    Numero<T> left(c.left);
    Numero<T> right(c.right);
    EXPECT_EQ(left == right, c.equal);
    EXPECT_EQ(left > right, c.greater);
    EXPECT_EQ(left < right, c.less);
    EXPECT_TRUE(sameBits(left.getValue(), c.left));
    EXPECT_TRUE(sameBits(right.getValue(), c.right));
}

// Names each typed suite by its type's index, as GoogleTest does by
// default: "NumeroTest/0", where TypeParam = int. CTest's test discovery
// turns that into a name with the type in it (HACKING.md, "Tests"). A name
// of our own would come out garbled by GoogleTest's comment. The class is
// written out because leaving out the macro's last argument is not
// standard C++ before C++20.
struct ByIndex {
    // NOLINTNEXTLINE(readability-identifier-naming): the name GoogleTest calls
    template <typename T> static std::string GetName(int index) { return std::to_string(index); }
};

template <typename T> class NumeroTest : public ::testing::Test {
    // Nothing to set up: the fixture carries only the element type.
};
using ElementTypes = ::testing::Types<int, float, double>;
TYPED_TEST_SUITE(NumeroTest, ElementTypes, ByIndex);

TYPED_TEST(NumeroTest, DefaultConstructionHoldsZeroEvenOverDirtyMemory)
{
    // Build over bytes that are not zero. The optimiser may drop the
    // memset as a dead store, because the object's life begins after it.
    // The run of these tests under memcheck still sees an unset value,
    // whatever the optimiser does.
    alignas(Numero<TypeParam>) unsigned char storage[sizeof(Numero<TypeParam>)];
    std::memset(storage, 0x5A, sizeof storage);
    auto* number = new (storage) Numero<TypeParam>();
    EXPECT_EQ(number->getValue(), TypeParam(0));
    number->~Numero<TypeParam>();
}

TYPED_TEST(NumeroTest, ConstructionCopyAndAssignmentKeepTheValue)
{
    static_assert(
        std::is_same<decltype(std::declval<Numero<TypeParam>&>() = std::declval<Numero<TypeParam>&>()),
                     void>::value,
        "assignment returns nothing, so assignments cannot be chained");

    Numero<TypeParam> seven(TypeParam(7));
    EXPECT_EQ(seven.getValue(), TypeParam(7));

    Numero<TypeParam> copy(seven);
    EXPECT_EQ(copy.getValue(), TypeParam(7));

    Numero<TypeParam> target;
    target = seven;
    EXPECT_EQ(target.getValue(), TypeParam(7));
    EXPECT_EQ(seven.getValue(), TypeParam(7));
}

TYPED_TEST(NumeroTest, ArithmeticGivesNewObjectsAndLeavesOperandsAlone)
{
    Numero<TypeParam> six(TypeParam(6));
    Numero<TypeParam> three(TypeParam(3));

    EXPECT_EQ((six + three).getValue(), TypeParam(9));
    EXPECT_EQ((six / three).getValue(), TypeParam(2));
    // An int quotient is truncated; a floating one is exact here.
    EXPECT_EQ((three / six).getValue(), std::is_integral<TypeParam>::value ? TypeParam(0) : TypeParam(0.5));

    EXPECT_EQ(six.getValue(), TypeParam(6));
    EXPECT_EQ(three.getValue(), TypeParam(3));
}

TYPED_TEST(NumeroTest, ComparisonsAreExactAndLeaveOperandsAlone)
{
    using T = TypeParam;
    const ComparisonCase<T> cases[] = {
        {T(2), T(3), false, false, true},
        {T(3), T(2), false, true, false},
        {T(5), T(5), true, false, false},
        {T(-1), T(0), false, false, true},
        {std::numeric_limits<T>::max(), std::numeric_limits<T>::lowest(), false, true, false},
    };
    for (const auto& c : cases) {
        expectComparisons(c);
    }
}

// ---- Filling from cin -------------------------------------------------------

// Makes cin read a string for one test, and restores cin afterwards.
class CinFromString {
public:
    explicit CinFromString(const std::string& text) : source_(text), saved_(std::cin.rdbuf(source_.rdbuf()))
    {
        std::cin.clear();
    }
    ~CinFromString()
    {
        std::cin.rdbuf(saved_);
        std::cin.clear();
    }
    CinFromString(const CinFromString&) = delete;
    CinFromString& operator=(const CinFromString&) = delete;

    // Returns what cin has not read yet. Calling it consumes the rest, so
    // the test must not read cin afterwards.
    std::string rest() { return {std::istreambuf_iterator<char>(source_.rdbuf()), {}}; }

private:
    std::istringstream source_;
    std::streambuf* saved_;
};

TYPED_TEST(NumeroTest, InputTakesOneNumberAndLeavesTheRest)
{
    CinFromString cin("  \n 12 34\n");
    Numero<TypeParam> first;
    first.input();
    EXPECT_EQ(first.getValue(), TypeParam(12));
    EXPECT_TRUE(std::cin.good());

    Numero<TypeParam> second;
    second.input();
    EXPECT_EQ(second.getValue(), TypeParam(34));
    EXPECT_EQ(cin.rest(), "\n");
}

TYPED_TEST(NumeroTest, FailedInputKeepsZeroAndStaysFailed)
{
    // A word, the end of input, and only blanks before the end.
    for (const char* text : {"ciao 5\n", "", " \n\t"}) {
        SCOPED_TRACE(testing::Message() << '"' << text << '"');
        CinFromString cin(text);
        Numero<TypeParam> failed;
        failed.input();
        EXPECT_EQ(failed.getValue(), TypeParam(0));
        EXPECT_TRUE(std::cin.fail());

        // Whatever is left, a failed stream reads nothing more.
        Numero<TypeParam> after;
        after.input();
        EXPECT_EQ(after.getValue(), TypeParam(0));
        EXPECT_TRUE(std::cin.fail());
    }
}

TEST(NumeroInput, ReadsThePointAsDecimalSeparatorAndStopsAtAComma)
{
    CinFromString cin("2.5 2,5");
    Numero<double> point;
    point.input();
    EXPECT_EQ(point.getValue(), 2.5);

    Numero<float> comma;
    comma.input();
    EXPECT_EQ(comma.getValue(), 2.0f);
    EXPECT_EQ(cin.rest(), ",5");
}

TYPED_TEST(NumeroTest, InputReadsAsTheStandardLibraryReadsABareNumber)
{
    // input() must add nothing to the library's own extraction. Libraries,
    // and their versions, differ on entries out of range, spelled out or in
    // another base. Whatever the library makes of such an entry, Numero
    // must end with the same value, the same stream state and the same
    // unread rest as a bare number read from the same text.
    const char* const entries[] = {
        "1e40", "-1e40", "1e-50", "99999999999", "-99999999999", "inf", "-inf", "nan", "infinity", "0x10",
        "010",  "+7",    "-0",    ".5",          "5.",           "1e3", "1e",   "- 1", "1e400",    "-1e400",
    };
    for (const char* text : entries) {
        SCOPED_TRACE(text);
        std::istringstream bareStream(text);
        TypeParam bare = TypeParam(0);
        bareStream >> bare;
        const std::string bareRest{std::istreambuf_iterator<char>(bareStream.rdbuf()), {}};

        CinFromString cin(text);
        Numero<TypeParam> number;
        number.input();
        EXPECT_TRUE(sameBits(number.getValue(), bare))
            << number.getValue() << " where the library reads " << bare;
        EXPECT_EQ(std::cin.rdstate(), bareStream.rdstate());
        EXPECT_EQ(cin.rest(), bareRest);
    }
}

// ---- IEEE 754 behaviour of the floating types --------------------------------

template <typename T> class NumeroFloatingTest : public ::testing::Test {
    // Nothing to set up: the fixture carries only the element type.
};
using FloatingTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(NumeroFloatingTest, FloatingTypes, ByIndex);

TYPED_TEST(NumeroFloatingTest, DivisionByZeroGivesInfinityOrNaN)
{
    using T = TypeParam;
    const T inf = std::numeric_limits<T>::infinity();
    struct Case {
        T dividend;
        T divisor;
        T expected;
    };
    const Case cases[] = {
        {T(1), T(0), inf},
        {T(-1), T(0), -inf},
        {T(1), -T(0), -inf},
        {T(0), T(0), std::numeric_limits<T>::quiet_NaN()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dividend << " / " << c.divisor);
        Numero<T> dividend(c.dividend);
        Numero<T> divisor(c.divisor);
        expectValue((dividend / divisor).getValue(), c.expected);
    }
}

TYPED_TEST(NumeroFloatingTest, ComparisonsFollowIeeeOrdering)
{
    using T = TypeParam;
    const T nan = std::numeric_limits<T>::quiet_NaN();
    const T inf = std::numeric_limits<T>::infinity();
    const ComparisonCase<T> cases[] = {
        {nan, T(1), false, false, false},  {T(1), nan, false, false, false},
        {nan, nan, false, false, false},   {-T(0), T(0), true, false, false},
        {T(0), -T(0), true, false, false}, {inf, std::numeric_limits<T>::max(), false, true, false},
        {-inf, inf, false, false, true},
    };
    for (const auto& c : cases) {
        expectComparisons(c);
    }
}

TEST(NumeroFloat, QuotientIsRoundedInSinglePrecision)
{
    static_assert(std::is_same<decltype((Numero<float>() / Numero<float>()).getValue()), float>::value,
                  "a float quotient stays a float");
    // The entries are read at run time, so the compiler cannot compute the
    // quotients itself. Except for 1/3, each float quotient's six-digit
    // rendering differs from that of the exact quotient. So a quotient left
    // in a wider register shows in the text as well as in the value.
    struct Case {
        const char* entries;
        float quotient;
        const char* shown;
    };
    const Case cases[] = {
        {"27 29", 0.931034505f, "0.931035"},
        {"39 41", 0.951219499f, "0.951219"},
        {"16 51", 0.313725501f, "0.313726"},
        {"23 59", 0.389830500f, "0.38983"},
        {"7 71", 0.0985915512f, "0.0985916"},
        {"3118990 4972606", 0.627234519f, "0.627235"},
        {"627861 6341265", 0.0990119502f, "0.099012"},
        {"928503 390632", 2.37692499f, "2.37692"},
        {"1 3", 0.333333343f, "0.333333"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        CinFromString cin(c.entries);
        Numero<float> dividend;
        Numero<float> divisor;
        Numero<float> quotient;
        dividend.input();
        divisor.input();
        // Check the quotient straight from the operator, and kept in an
        // object as the demonstration does. The checks are written out
        // twice, because passing the quotient to a helper would round it on
        // the way and hide the fault.
        std::ostringstream direct;
        direct << (dividend / divisor).getValue();
        EXPECT_EQ(direct.str(), c.shown);
        const double widenedDirect = static_cast<double>((dividend / divisor).getValue());
        EXPECT_EQ(widenedDirect, static_cast<double>(c.quotient));

        quotient = dividend / divisor;
        std::ostringstream kept;
        kept << quotient.getValue();
        EXPECT_EQ(kept.str(), c.shown);
        const double widenedKept = static_cast<double>(quotient.getValue());
        EXPECT_EQ(widenedKept, static_cast<double>(c.quotient));
    }
}

TEST(NumeroDouble, ComparesWithoutTolerance)
{
    Numero<double> sum(0.1 + 0.2);
    Numero<double> point3(0.3);
    EXPECT_FALSE(sum == point3);
    EXPECT_TRUE(sum > point3);
    EXPECT_FALSE(sum < point3);
}

} // namespace
