#ifndef NUMERO_H
#define NUMERO_H

#include <iostream>

// Wraps one number of type T. Every binary operator takes its right operand
// by value, so the caller's object is never touched; the results of + and /
// are new objects.
//
// The class deliberately declares no copy constructor: the member-wise copy
// the compiler provides is exactly right and keeps Numero<T> trivially
// copy-constructible, so it travels in registers like a bare T.
template <typename T> class Numero {
public:
    Numero() : valore() {}
    // Converting, so that a bare number goes wherever a Numero<T> is wanted.
    // cppcheck-suppress noExplicitConstructor
    Numero(T v) : valore(v) {}
    ~Numero() = default;

    // One plain extraction, nothing more: a failure stays in cin's state
    // and every later extraction then reads nothing.
    void input() { std::cin >> valore; }

    T getValue() { return valore; }

    // Returns nothing, so assignments cannot be chained.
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
