#pragma once

// The program's main sequence: the schedule loaded, the keyboard drained, and the roving clock,
// which launches the event at its time and opens the setup dialog on F1. It ends only through the
// end of the program.
void mainCycle();
