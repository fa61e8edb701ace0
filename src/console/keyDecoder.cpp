#include "console/keyDecoder.hpp"

// Stand-in until the key table lands.
void decodeKeys(KeyDecoder&, std::string_view, bool, std::deque<BiosKey>&, std::optional<CursorReport>&) {}
