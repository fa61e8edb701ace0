#pragma once
#include <cstddef>
#include <vector>

#include "base/text.hpp"

// The bytes of a file open for reading, taken a piece at a time so that no more than a piece is
// held beyond the record being cut.
struct ReadBuffer {
  int file = -1;             // the open file, read from its current offset
  std::vector<char> bytes;   // the piece read last
  std::size_t position = 0;  // the next byte of the piece to look at
  std::size_t length = 0;    // how many bytes of the piece hold data
  bool endOfData = false;    // the end of the file or a Ctrl-Z was met; stays set
};

// Cuts the next record out of the file and gives its value. The end of data before a record:
// error 62. A record longer than a text holds, or one spread over more than a bounded stretch of
// the file by dropped bytes: error 14.
Text readRecord(ReadBuffer& input);

// The line that saves a schedule field so that it reads back as the same text: a field that
// would not (it holds a comma, CR or LF, begins with a blank or tab, or ends with a blank) is put
// in double quotes, unless it holds a double quote itself, which no quoting can carry. Every
// other field is its own line, byte for byte.
Text savedField(const Text& field);
