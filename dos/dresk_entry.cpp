// DRESK's entry after the start-up: the diagnostic ends the program itself with its verdict.
#include "serialdiag/serialdiag.hpp"

extern "C" int main() { serialdiag::main(); }
