/*
 * Checks how a drive table travels to an interpreter process and back. encodeDriveState makes one
 * text of the table and a token; the text goes out in an environment variable, receiveDriveState
 * takes it up in the child, and handBackDriveState writes it to a pipe whose descriptor number
 * stands in a second variable. The sender then lets takeOverDriveState change its table only if
 * token and host roots are its own. sampleState supplies the valid state that the tests vary.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/drivesFixture.hpp"
#include "system/driveHandOver.hpp"

namespace {

// Index 0 is drive A, 2 is C and 25 is Z, so the first and last letters are covered. The paths
// hold spaces, commas, colons and a line feed, which would break a format that relied on
// separators alone.
DriveState sampleState() {
  DriveState state;
  state.table.hostRoot[0] = "/tmp/floppy";
  state.table.hostRoot[2] = "/home/user/dos c";
  state.table.hostRoot[25] = "/usr/libexec/tarnwick";
  state.table.currentDirectory[2] = "TELIX/Sub dir";
  state.table.currentDirectory[0] = "a,b:c\n\xC3\xA9";  // every byte but NUL travels
  state.table.currentDrive = 2;
  state.token = "0123456789abcdef0123456789abcdef";
  return state;
}

// Everything on the descriptor until every writer has closed it; the descriptor is closed then.
std::string readToTheEnd(int fd) {
  std::string text;
  char buffer[4096];
  // A read gives 0 only when no process holds the write end any more, so the caller must close its
  // own copy first or this loop waits for ever.
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) != 0;) {
    if (got < 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return text;
}

}  // namespace

TEST(DriveState, SurvivesTheRoundTrip) {
  DriveState state = sampleState();
  std::string encoded = encodeDriveState(state);
  // The text is handed over as an environment string, which a NUL would cut short.
  EXPECT_EQ(encoded.find('\0'), std::string::npos);
  std::optional<DriveState> decoded = decodeDriveState(encoded);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->token, state.token);
  EXPECT_EQ(decoded->table.hostRoot, state.table.hostRoot);
  EXPECT_EQ(decoded->table.currentDirectory, state.table.currentDirectory);
  EXPECT_EQ(decoded->table.currentDrive, 2);
}

TEST(DriveState, RefusesWhatItDidNotWrite) {
  std::string good = encodeDriveState(sampleState());
  // The states from here on are well-formed to the encoder but break one rule each, so that the
  // refusal has to come from decodeDriveState: a directory must stay below its root, the current
  // drive must be mapped, and a token is made of small hexadecimal digits.
  DriveState outside = sampleState();
  outside.table.currentDirectory[2] = "TELIX/../..";
  DriveState absolute = sampleState();
  absolute.table.currentDirectory[2] = "/etc";
  DriveState unmappedCurrent = sampleState();
  unmappedCurrent.table.currentDrive = 1;
  DriveState badToken = sampleState();
  badToken.token = "X Y";
  DriveState capitalToken = sampleState();
  capitalToken.token = "0123456789ABCDEF";
  DriveState signToken = sampleState();
  signToken.token = "0123-4567";
  DriveState noToken = sampleState();
  noToken.token = "";
  DriveState emptyName = sampleState();
  emptyName.table.currentDirectory[2] = "TELIX//SUB";
  DriveState trailingSlash = sampleState();
  trailingSlash.table.currentDirectory[2] = "TELIX/";
  DriveState dotName = sampleState();
  dotName.table.currentDirectory[2] = "TELIX/./SUB";
  // The edits rely on the form of an entry: its length, a colon, the bytes and a comma, as in
  // "11:/tmp/floppy,". The entry with a NUL keeps 11 bytes, so its length is still true and only
  // the NUL can be the reason for refusing it. If a change of format removes a text searched for
  // here, find gives npos and replace throws std::out_of_range.
  const std::string cases[] = {
      "",
      "garbage",
      good.substr(0, good.size() - 1),  // cut short
      good + "1:x,",                    // something behind
      "TDRV2" + good.substr(5),         // another format
      encodeDriveState(outside),
      encodeDriveState(absolute),
      encodeDriveState(unmappedCurrent),
      encodeDriveState(badToken),
      encodeDriveState(capitalToken),
      encodeDriveState(signToken),
      encodeDriveState(noToken),
      encodeDriveState(emptyName),
      encodeDriveState(trailingSlash),
      encodeDriveState(dotName),
      std::string(good).replace(good.find("11:/tmp/floppy"), 2, "99"),  // a length that lies
      std::string(good).replace(good.find("11:/tmp/floppy"), 2,
                                "1x"),  // a length that is no number
      std::string(good).replace(good.find("11:/tmp/floppy"), 3, "11;"),          // no colon
      std::string(good).replace(good.find("/tmp/floppy,"), 12, "/tmp/floppy;"),  // no comma
      std::string(good).replace(good.find("/tmp/floppy"), 11, std::string("/tmp/flo\0py", 11)),
      std::string(good).replace(good.find(" C "), 3, " @ "),  // the current drive below A:
      std::string(good).replace(good.find(" C "), 3, " [ "),  // and above Z:
      std::string(good).replace(good.find(" C "), 3, " C,"),  // no space behind it
      good.substr(0, good.find(" C ") + 1),                   // no current drive at all
      good.substr(0, good.find(" C ")),                       // nothing behind the token
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(decodeDriveState(text));
  }
}

TEST(DriveState, TakesBackOnlyItsOwnRunsTable) {
  DriveState sent = sampleState();
  // Only current directories and the current drive differ from what was sent; these are what a run
  // may change.
  DriveState back = sent;
  back.table.currentDirectory[2] = "";
  back.table.currentDirectory[25] = "SUB";
  back.table.currentDrive = 0;

  DriveTable table = sent.table;
  EXPECT_TRUE(takeOverDriveState(table, encodeDriveState(back), sent.token));
  EXPECT_EQ(table.currentDirectory, back.table.currentDirectory);
  EXPECT_EQ(table.currentDrive, 0);

  DriveState foreignToken = back;
  foreignToken.token = "ffff";
  DriveState otherRoots = back;
  otherRoots.table.hostRoot[2] = "/";
  for (const std::string& handedBack :
       {std::string(), std::string("TDRV1 junk"), encodeDriveState(foreignToken),
        encodeDriveState(otherRoots)}) {
    // A fresh copy for each text shows that a refusal changes nothing, not even in part.
    DriveTable untouched = sent.table;
    EXPECT_FALSE(takeOverDriveState(untouched, handedBack, sent.token));
    EXPECT_EQ(untouched.currentDirectory, sent.table.currentDirectory);
    EXPECT_EQ(untouched.currentDrive, 2);
  }
}

// The interpreter's side, in a child: the table it received goes back on the return pipe once,
// whatever descriptor the pipe has, and a second hand-back touches no descriptor.
TEST(DriveState, GoesBackOnTheReturnPipeOnce) {
  for (bool onDescriptor0 : {false, true}) {
    SCOPED_TRACE(onDescriptor0 ? "the return pipe is descriptor 0"
                               : "descriptor 0 is another pipe");
    int back[2];
    int other[2];
    ASSERT_EQ(pipe(back), 0);
    ASSERT_EQ(pipe(other), 0);
    const std::string sent = encodeDriveState(sampleState());
    // The child's exit code tells the steps apart: 1 means the state was not received, 2 that
    // descriptor 0 was closed. With the return pipe elsewhere, descriptor 0 is the other pipe's
    // write end; it must stay open and get no bytes, which catches a second hand-back that falls
    // back to descriptor 0.
    int code = inChild([&] {
      close(back[0]);
      close(other[0]);
      if (dup2(onDescriptor0 ? back[1] : other[1], 0) != 0) return childSetupFailed;
      setenv(driveStateVariable, sent.c_str(), 1);
      setenv(driveReturnVariable, onDescriptor0 ? "0" : std::to_string(back[1]).c_str(), 1);
      if (!receiveDriveState()) return 1;
      handBackDriveState();
      handBackDriveState();
      return onDescriptor0 || fcntl(0, F_GETFD) >= 0 ? 0 : 2;
    });
    // The parent's write ends have to go before readToTheEnd, which otherwise never sees the end.
    // Comparing with the text sent also shows that it was written once, since a second copy would
    // follow it.
    close(back[1]);
    close(other[1]);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(readToTheEnd(back[0]), sent);
    EXPECT_EQ(readToTheEnd(other[0]), "");
  }
}

// The interpreter's environment: the channel variables of an earlier run go, names that only
// begin like them stay, and this run's two variables come last.
TEST(DriveState, TheEnvironmentCarriesOnlyThisRunsChannel) {
  std::string oldState = std::string(driveStateVariable) + "=TDRV1 old";
  std::string oldReturn = std::string(driveReturnVariable) + "=9";
  std::string longerName = std::string(driveStateVariable) + "X=kept";
  std::string bareName = driveReturnVariable;
  std::string path = "PATH=/bin";
  // The entries point into the strings above, which must outlive the call; the null pointer ends
  // the list, as in environ.
  std::vector<char*> environment = {oldState.data(),  longerName.data(), path.data(),
                                    oldReturn.data(), bareName.data(),   nullptr};
  DriveChannel channel;
  channel.token = "abc";
  channel.writeEnd = 12;
  DriveState state = sampleState();
  std::vector<std::string> result =
      interpreterEnvironment(environment.data(), channel, state.table);
  // Set only after the call, which received just the table: the token in the expected text must
  // therefore have come from the channel.
  state.token = "abc";
  EXPECT_EQ(result, (std::vector<std::string>{
                        longerName, path, bareName,
                        std::string(driveStateVariable) + "=" + encodeDriveState(state),
                        std::string(driveReturnVariable) + "=12"}));
}
