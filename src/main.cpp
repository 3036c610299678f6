// The demonstration program. main() runs one fixed dialogue with
// Numero<T>. It prints the sum of two ints, then the quotient of two floats
// and the comparison of two doubles that the user types at its prompts.
// Then it pauses the console (pauseConsole()) and exits with status 1.
#include "console_pause.h"
#include "numero.h"

#include <iostream>

int main()
{
    Numero<int> a;
    Numero<int> b(4);
    Numero<int> ris;

    std::cout << "\n\tAlcuni esempi di utilizzo della classe Numero\n\n";

    ris = a + b;
    std::cout << "\nint\nris = a + b -> ris = " << a.getValue() << " + " << b.getValue() << " = "
              << ris.getValue();

    Numero<float> a1;
    Numero<float> b1;
    Numero<float> ris1;

    std::cout << "\n\nfloat\ninserisci il valore di a1 : ";
    a1.input();
    std::cout << "inserisci il valore di b1 : ";
    b1.input();
    ris1 = a1 / b1;
    std::cout << "ris1 = a1 / b1 -> " << ris1.getValue();

    Numero<double> a2;
    Numero<double> b2;

    std::cout << "\n\ndouble\ninserisci il valore di a2 : ";
    a2.input();
    std::cout << "inserisci il valore di b2 : ";
    b2.input();
    if (a2 > b2) {
        std::cout << "a2 > b2\n";
    } else if (a2 < b2) {
        std::cout << "a2 < b2\n";
    }
    // This test can fail: a NaN on either side fails all three comparisons.
    // cppcheck-suppress knownConditionTrueFalse
    else if (a2 == b2) {
        std::cout << "a2 == b2\n";
    }

    pauseConsole();

    // The status is always 1. README.md explains why, under "Exit status".
    return 1;
}
