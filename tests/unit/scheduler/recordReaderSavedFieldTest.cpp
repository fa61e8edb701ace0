/*
 * Checks that savedField puts quotes around a text only where reading it back plain would change
 * it: first against expected forms, then by writing each field to a file and reading it again.
 */
#include "scheduler/recordReader.hpp"

#include <gtest/gtest.h>

#include "scheduler/scheduleFile.hpp"
#include "support/drivesFixture.hpp"
#include "support/raisedError.hpp"

namespace {

TEST(SavedField, QuotesOnlyWhatWouldNotReadBack) {
  const std::pair<Text, Text> cases[] = {
      {"telix", "telix"},
      {"", ""},
      {"C:\\my dir\t", "C:\\my dir\t"},  // a trailing tab reads back
      {"C:\\my,dir", "\"C:\\my,dir\""},
      {" lead", "\" lead\""},
      {"\tlead", "\"\tlead\""},
      {"trail ", "\"trail \""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {"say \"hi\", then", "say \"hi\", then"},  // a quote cannot be carried: left plain
  };
  for (const auto& [field, saved] : cases) EXPECT_EQ(savedField(field), saved) << field;
}

class SavedFieldRoundTrip : public ScratchDrives {};

TEST_F(SavedFieldRoundTrip, SavedFieldsReadBackAsSaved) {
  // The last field is 32767 commas, the longest text: its saved form is longer still by the two
  // quotes, yet must read back whole.
  const Text fields[] = {"13:30:30",   "C:\\my,dir", " leading",      "\ttab first", "trailing  ",
                         "tab last\t", "a\r\nb",     "lf\nonly",      "cr\ronly",    "",
                         "a,b,c",      "  ,  ",      Text(32767, ',')};
  for (const Text& field : fields) {
    std::vector<Text> back;
    EXPECT_EQ(errorRaisedBy([&] {
                openForWriting(21, "tarnwick.cfg");
                writeTextLine(21, savedField(field));
                // A second record shows that the field took up exactly one: "a,b,c" saved without
                // quotes would read back as "a" and then "b".
                writeTextLine(21, "next");
                closeChannel(21);
                openForReading(1, "tarnwick.cfg");
                back.push_back(readTextValue(1));
                back.push_back(readTextValue(1));
                closeChannel(1);
              }),
              0);
    EXPECT_EQ(back, (std::vector<Text>{field, "next"})) << field;
  }
}

}  // namespace
