#pragma once
#include <chrono>
#include <optional>
#include <string_view>

// Shows the text screen on the terminal as frames: the model as it stands, as differences against
// what the terminal shows, and the bells that the model counted: every bell that typing can cause,
// a flood held to a small budget. Nothing happens without a display, on a terminal that is not
// drawn on, or on one given back at a stop and not taken again.
void renderFrame();

// How far apart frames are at the least: at most 60 a second.
inline constexpr std::chrono::nanoseconds frameInterval{1'000'000'000 / 60};

// A frame when one is due: at most 60 frames and about 20 KB a second, whatever the program does
// in between.
void renderFrameIfDue();

// How long until the frame of what changed since the last one (cells written, rows scrolled, a
// bell) is due, as renderFrameIfDue draws it: zero when it is due already; none when nothing
// changed or no terminal is drawn on.
std::optional<std::chrono::nanoseconds> timeToFrameDue();

// Before a wait for input: draws the frame when one is due, and gives how long the wait may last
// before it should come back to draw one: -1 (no limit) once the frame is drawn, else the
// milliseconds until it is due. A wait that wakes again and again so draws no more than the cap.
int renderFrameBeforeWait();

// Signals about the terminal, for every wait and frame to take: after a resize the next frame
// erases the terminal and draws for the new size; after a stop and SIGCONT the terminal is in raw
// mode again (a background job stops meanwhile, until it is in the foreground) and the next frame
// draws the whole screen afresh, unless an end was asked for while it was stopped: then the
// terminal is left as the stop gave it back, for the end that follows.
void takeTerminalSignals();

// The program's last frame, then the cursor visible in the terminal's default shape where that
// frame (or the last direct output) left it; nothing when the screen was never used.
void renderLastFrame();

// A command ran: the renderer knows nothing any more of what the terminal shows (the model marks
// its cells foreign itself, by leaveCursorWithTerminal).
void forgetTerminalContent();

// The terminal changed its size: the next frame erases the whole terminal, so that a client that
// reflowed its rows keeps none of the old size, and redraws every cell that the program wrote.
// While the screen holds what a command left (foreign cells, until the program's next clear of
// the screen), that frame erases nothing and redraws only the program's own cells; so too after a
// stop and continue.
void noteTerminalResized();

// Output went to the terminal past the model (the fatal report, the key prompt, "*Break*"), which
// only the program's end follows: from now on frames paint nothing and leave the cursor where that
// output left it.
void noteDirectOutput();

// Output straight to standard output, past the model, after a frame of what the model holds (the
// fatal report, the key prompt, "*Break*"); noted as direct output, and the model's cursor moves
// down a row at each of its line ends.
void writeConsoleDirect(std::string_view bytes);

// The renderer as the program starts: it knows nothing of what the terminal shows.
void startRenderer();
