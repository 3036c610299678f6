#ifndef NUMERO_IS_FREE_H
#define NUMERO_IS_FREE_H

#include "numero.h"

#include <type_traits>

// Numero<T> must cost nothing over a bare T: the same size and alignment, and
// a trivial copy and destructor, which is what lets the calling convention
// pass it in registers exactly like a T.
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
