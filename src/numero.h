#ifndef NUMERO_H
#define NUMERO_H

#include <cfloat>
#include <iostream>

// Float results must be IEEE single-precision results, and double results
// IEEE double-precision ones. The x87 unit of 32-bit x86 keeps every result
// in 80-bit registers. It rounds a result only when the result happens to be
// stored, so 27 / 29 printed 0.931034 instead of 0.931035. Even a forced
// store would round a double twice. Only SSE arithmetic is exact there. So a
// build with excess precision stops here, rather than compute wrong results
// quietly. The project's CMake files add -msse2 -mfpmath=sse where needed
// (cmake/ExactFloatingPoint.cmake), and its tests check for x87 arithmetic.
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD > 0
#error "Numero<T> needs exact float and double arithmetic: on 32-bit x86 build with -msse2 -mfpmath=sse"
#endif

// Numero<T> wraps one number of type T. Every binary operator takes its
// right operand by value, so the caller's object is never changed. The
// results of + and / are new objects.
//
// The interface is the one its callers have always used, and it stays as it
// is. No member is const, not even getValue() or the comparisons. Assignment
// takes its operand by value and returns nothing. A destructor is declared.
// The class declares no copy constructor: the compiler's member-wise copy is
// correct. That copy is trivial, so a Numero<T> can be passed in registers
// like a bare T. The project's warnings and static
// checks are set not to flag these choices.
template <typename T> class Numero {
public:
    Numero() : valore() {}
    // Not explicit, so that a bare T converts wherever a Numero<T> is
    // expected.
    // cppcheck-suppress noExplicitConstructor
    Numero(T v) : valore(v) {}
    // = default keeps the destructor trivial, so destroying a Numero<T>
    // costs nothing.
    ~Numero() = default;

    // One plain extraction and nothing more. A failed extraction stays in
    // std::cin's state, and every later extraction then reads nothing.
    void input() { std::cin >> valore; }

    T getValue() { return valore; }

    void operator=(Numero<T> other) { valore = other.valore; }

    Numero<T> operator+(Numero<T> other) { return Numero<T>(valore + other.valore); }

    // The divisor is not checked. For floating types, a zero divisor gives
    // the usual infinity or NaN.
    Numero<T> operator/(Numero<T> other) { return Numero<T>(valore / other.valore); }

    bool operator==(Numero<T> other) { return valore == other.valore; }
    bool operator>(Numero<T> other) { return valore > other.valore; }
    bool operator<(Numero<T> other) { return valore < other.valore; }

private:
    T valore;
};

#endif
