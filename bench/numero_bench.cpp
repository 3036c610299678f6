// Each operation of Numero<T>, timed beside the same operation on a bare T.
// Both run over the same few thousand values, drawn at run time so that
// nothing can be folded away, with the same loads and stores.

#include "numero.h"
#include "numero_is_free.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <new>
#include <random>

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
// a pair touch the very same addresses: where arrays sit relative to each
// other can change a loop's speed by half. Each array's slot ends an odd
// number of cache lines past the largest array, so that no two arrays start
// a multiple of 4 KiB apart and alias in the store buffer.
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

template <typename E, typename Op> void run(benchmark::State& state)
{
    E* left = placeValues<E>(0, 1);
    E* right = placeValues<E>(1, 2);
    auto* results = placeArray<typename Op::template Result<E>>(2);
    for (auto _ : state) {
        for (std::size_t i = 0; i < elementCount; ++i) {
            Op::store(results[i], left[i], right[i]);
        }
        benchmark::DoNotOptimize(results);
        benchmark::ClobberMemory();
    }
}

} // namespace

// Names read "<type>/<operation>/<bare|wrapped>", which the ratio script pairs.
#define NUMERO_BENCH_PAIR(T, Op, name)                                                                       \
    BENCHMARK(run<T, Op>)->Name(#T "/" name "/bare");                                                        \
    BENCHMARK(run<Numero<T>, Op>)->Name(#T "/" name "/wrapped")

#define NUMERO_BENCH_TYPE(T)                                                                                 \
    NUMERO_BENCH_PAIR(T, Add, "add");                                                                        \
    NUMERO_BENCH_PAIR(T, Divide, "divide");                                                                  \
    NUMERO_BENCH_PAIR(T, Equal, "equal");                                                                    \
    NUMERO_BENCH_PAIR(T, Greater, "greater");                                                                \
    NUMERO_BENCH_PAIR(T, Less, "less");                                                                      \
    NUMERO_BENCH_PAIR(T, Assign, "assign");                                                                  \
    NUMERO_BENCH_PAIR(T, GetValue, "getValue")

NUMERO_BENCH_TYPE(int);
NUMERO_BENCH_TYPE(float);
NUMERO_BENCH_TYPE(double);

BENCHMARK_MAIN();
