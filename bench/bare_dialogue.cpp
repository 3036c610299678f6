// The yardstick for the page: the program's dialogue with bare int, float
// and double in place of Numero<T>. It prints the same texts in the same
// order, so that the two pages differ only by what the class costs.
#include "console_pause.h"

#include <iostream>

int main()
{
    int a = 0;
    int b = 4;
    int ris = 0;

    std::cout << "\n\tAlcuni esempi di utilizzo della classe Numero\n\n";

    ris = a + b;
    std::cout << "\nint\nris = a + b -> ris = " << a << " + " << b << " = " << ris;

    float a1 = 0;
    float b1 = 0;
    float ris1 = 0;

    std::cout << "\n\nfloat\ninserisci il valore di a1 : ";
    std::cin >> a1;
    std::cout << "inserisci il valore di b1 : ";
    std::cin >> b1;
    ris1 = a1 / b1;
    std::cout << "ris1 = a1 / b1 -> " << ris1;

    double a2 = 0;
    double b2 = 0;

    std::cout << "\n\ndouble\ninserisci il valore di a2 : ";
    std::cin >> a2;
    std::cout << "inserisci il valore di b2 : ";
    std::cin >> b2;
    if (a2 > b2) {
        std::cout << "a2 > b2\n";
    } else if (a2 < b2) {
        std::cout << "a2 < b2\n";
    }
    // cppcheck-suppress knownConditionTrueFalse
    else if (a2 == b2) {
        std::cout << "a2 == b2\n";
    }

    pauseConsole();
    return 1;
}
