#pragma once

// Shows the text screen on the terminal as frames: the model as it stands, as differences against
// what the terminal shows. Nothing happens without a display, or on a terminal that is not drawn
// on.
void renderFrame();

// A frame when the last one is at least a frame interval old (about 60 frames a second).
void renderFrameIfDue();

// The program's last frame, then the cursor visible in the terminal's default shape where that
// frame (or the last direct output) left it.
void renderLastFrame();

// A command ran: the renderer knows nothing any more of what the terminal shows (the model marks
// its cells foreign itself).
void forgetTerminalContent();

// The terminal changed its size: the next frame redraws every cell that the program wrote.
void noteTerminalResized();

// Output went to the terminal past the model (the fatal report, the key prompt, "*Break*"), which
// only the program's end follows: from now on frames paint nothing and leave the cursor where that
// output left it.
void noteDirectOutput();

// The renderer as the program starts: it knows nothing of what the terminal shows.
void startRenderer();
