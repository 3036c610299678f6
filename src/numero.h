#ifndef NUMERO_H
#define NUMERO_H

#include <cfloat>
#include <iostream>

// The float quotient must be the IEEE single-precision one, and the double
// results the double ones. The x87 unit of 32-bit x86 keeps every result in
// 80-bit registers and rounds it only when it happens to be stored (27 / 29
// then printed 0.931034 instead of 0.931035), and even a forced store would
// round a double twice; only SSE arithmetic is exact, so rather than compute
// quietly wrong results, such a build stops here. (The project's CMake
// files add the flags by themselves, and its tests look for x87 arithmetic.)
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD > 0
#error "Numero<T> needs exact float and double arithmetic: on 32-bit x86 build with -msse2 -mfpmath=sse"
#endif

// Wraps one number of type T. Every binary operator takes its right operand
// by value, so the caller's object is never touched; the results of + and /
// are new objects.
//
// The interface is the one its callers have always known, and it is kept as
// it is: no member is const, not even getValue() or the comparisons;
// assignment takes its operand by value and returns nothing; a destructor is
// declared. The class declares no copy constructor: the member-wise copy the
// compiler provides is exactly right and keeps Numero<T> trivially
// copy-constructible, so it travels in registers like a bare T. The project's
// warning set and static checks leave alone what this design sets off.
template <typename T> class Numero {
public:
    Numero() : valore() {}
    // Converting, so that a bare number goes wherever a Numero<T> is wanted.
    // cppcheck-suppress noExplicitConstructor
    Numero(T v) : valore(v) {}
    // = default keeps it trivial, so a Numero<T> is still destroyed for free.
    ~Numero() = default;

    // One plain extraction, nothing more: a failure stays in cin's state
    // and every later extraction then reads nothing.
    void input() { std::cin >> valore; }

    T getValue() { return valore; }

    void operator=(Numero<T> other) { valore = other.valore; }

    Numero<T> operator+(Numero<T> other) { return Numero<T>(valore + other.valore); }

    // The divisor is not checked: for floating types a zero divisor gives
    // the usual infinities or NaN.
    Numero<T> operator/(Numero<T> other) { return Numero<T>(valore / other.valore); }

    bool operator==(Numero<T> other) { return valore == other.valore; }
    bool operator>(Numero<T> other) { return valore > other.valore; }
    bool operator<(Numero<T> other) { return valore < other.valore; }

private:
    T valore;
};

#endif
