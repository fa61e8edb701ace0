#include "console/renderer.hpp"

// Stand-in until the renderer lands.
void renderFrame() {}
void renderFrameIfDue() {}
void forgetTerminalContent() {}
void noteTerminalResized() {}
void noteDirectOutput() {}
void resetRenderer() {}
