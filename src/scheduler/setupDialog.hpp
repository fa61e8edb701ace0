#pragma once

// Shows the saved schedule, lets the user abort the timer or type a new schedule, and saves it to
// tarnwick.cfg before it returns.
void setupDialog();
