#ifndef NUMERO_IS_FREE_H
#define NUMERO_IS_FREE_H

#include "numero.h"

#include <type_traits>

// Compile-time checks that Numero<T> costs nothing over a bare T, for
// int, float and double. Numero<T> must have T's size and alignment. Its
// copy constructor and destructor must be trivial. Those two let the
// calling convention pass it in registers rather than in memory.
template <typename T> struct NumeroIsFree {
    static_assert(sizeof(Numero<T>) == sizeof(T), "Numero<T> must be as large as T");
    static_assert(alignof(Numero<T>) == alignof(T), "Numero<T> must be aligned like T");
    static_assert(std::is_trivially_copy_constructible<Numero<T>>::value,
                  "Numero<T> must be trivially copy-constructible");
    static_assert(std::is_trivially_destructible<Numero<T>>::value,
                  "Numero<T> must be trivially destructible");
    static constexpr bool value = true;
};

static_assert(NumeroIsFree<int>::value && NumeroIsFree<float>::value && NumeroIsFree<double>::value, "");

#endif
