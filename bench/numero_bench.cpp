// Each operation of Numero<T>, timed beside the same operation on a bare T.
// Both run over the same few thousand values, drawn at run time so that
// nothing can be folded away, with the same loads and stores.

#include "numero.h"
#include "numero_is_free.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <new>
#include <random>
#include <string>

namespace {

constexpr std::size_t elementCount = 4096;

// The number type inside an element, which is either that number or a
// Numero of it.
template <typename E> struct NumberOf {
    using Type = E;
};
template <typename T> struct NumberOf<Numero<T>> {
    using Type = T;
};

template <typename T> T valueOf(T& number)
{
    return number;
}
template <typename T> T valueOf(Numero<T>& number)
{
    return number.getValue();
}

// Every operation stores one result per pair of elements.
struct Add {
    template <typename E> using Result = E;
    template <typename E> static void store(E& result, E& left, E& right) { result = left + right; }
};
struct Divide {
    template <typename E> using Result = E;
    template <typename E> static void store(E& result, E& left, E& right) { result = left / right; }
};
struct Equal {
    template <typename E> using Result = bool;
    template <typename E> static void store(bool& result, E& left, E& right) { result = left == right; }
};
struct Greater {
    template <typename E> using Result = bool;
    template <typename E> static void store(bool& result, E& left, E& right) { result = left > right; }
};
struct Less {
    template <typename E> using Result = bool;
    template <typename E> static void store(bool& result, E& left, E& right) { result = left < right; }
};
struct Assign {
    template <typename E> using Result = E;
    template <typename E> static void store(E& result, E& left, E& /*right*/) { result = left; }
};
struct GetValue {
    template <typename E> using Result = typename NumberOf<E>::Type;
    template <typename E> static void store(Result<E>& result, E& left, E& /*right*/)
    {
        result = valueOf(left);
    }
};

// One arena serves every benchmark, so that the bare and the wrapped loop of
// a pair touch the same addresses. Where arrays sit relative to each other
// can change a loop's speed by half. Each array's slot ends an odd number
// of cache lines past the largest array. So no two arrays start a multiple
// of 4 KiB apart, and they do not alias in the store buffer.
constexpr std::size_t cacheLine = 64;
constexpr std::size_t slotSize = elementCount * sizeof(double) + 33 * cacheLine;
alignas(64) unsigned char arena[3 * slotSize];

template <typename E> E* placeArray(int slot)
{
    return new (arena + static_cast<std::size_t>(slot) * slotSize) E[elementCount]();
}

template <typename E> E* placeValues(int slot, unsigned seed)
{
    // Between 1 and 1000, so integer division never meets a zero divisor.
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> draw(1, 1000);
    E* values = placeArray<E>(slot);
    for (std::size_t i = 0; i < elementCount; ++i) {
        values[i] = E(static_cast<typename NumberOf<E>::Type>(draw(generator)));
    }
    return values;
}

// The timed loop alone, kept out of line so that an instruction counter can
// tell its cost from the set-up's.
template <typename E, typename Op, typename R>
__attribute__((noinline)) void timedLoop(benchmark::State& state, E* left, E* right, R* results)
{
    for (auto _ : state) {
        for (std::size_t i = 0; i < elementCount; ++i) {
            Op::store(results[i], left[i], right[i]);
        }
        benchmark::DoNotOptimize(results);
        benchmark::ClobberMemory();
    }
}

template <typename E, typename Op> void run(benchmark::State& state)
{
    E* left = placeValues<E>(0, 1);
    E* right = placeValues<E>(1, 2);
    auto* results = placeArray<typename Op::template Result<E>>(2);
    timedLoop<E, Op>(state, left, right, results);
}

// Names read "<type>/<operation>/<bare|wrapped>", which the ratio script pairs.
template <typename T, typename Op>
void registerPair(const std::string& type, const char* operation, benchmark::IterationCount iterations)
{
    const std::string name = type + "/" + operation;
    // Google Benchmark takes the name as a std::string since 1.8, and only
    // as a const char* before, so the call is written for both.
    benchmark::internal::Benchmark* pair[] = {
        // NOLINTNEXTLINE(readability-redundant-string-cstr): redundant only from 1.8 on
        benchmark::RegisterBenchmark((name + "/bare").c_str(), run<T, Op>),
        // NOLINTNEXTLINE(readability-redundant-string-cstr): redundant only from 1.8 on
        benchmark::RegisterBenchmark((name + "/wrapped").c_str(), run<Numero<T>, Op>),
    };
    if (iterations > 0) {
        for (auto* side : pair) {
            side->Iterations(iterations);
        }
    }
}

template <typename T> void registerType(const std::string& type, benchmark::IterationCount iterations)
{
    registerPair<T, Add>(type, "add", iterations);
    registerPair<T, Divide>(type, "divide", iterations);
    registerPair<T, Equal>(type, "equal", iterations);
    registerPair<T, Greater>(type, "greater", iterations);
    registerPair<T, Less>(type, "less", iterations);
    registerPair<T, Assign>(type, "assign", iterations);
    registerPair<T, GetValue>(type, "getValue", iterations);
}

} // namespace

// Besides Google Benchmark's own flags, --iterations=N runs every loop
// exactly N times instead of for a set time. An instruction counter then
// sees both sides of each pair do the same amount of work.
int main(int argc, char** argv)
{
    benchmark::IterationCount iterations = 0;
    const std::string iterationsFlag = "--iterations=";
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.compare(0, iterationsFlag.size(), iterationsFlag) == 0) {
            iterations = std::stoll(argument.substr(iterationsFlag.size()));
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;

    registerType<int>("int", iterations);
    registerType<float>("float", iterations);
    registerType<double>("double", iterations);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
