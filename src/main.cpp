#include "scheduler/mainCycle.hpp"
#include "system/startUp.hpp"

int main() { return runProgram(mainCycle); }
