#pragma once
#include <chrono>
#include <string>

// The time zone of the clock: TZ checked once at start, and the zone's file followed while the
// timer runs.

// Whether a value of TZ names a zone that the C library can take: empty; a POSIX rule with an
// offset ("EST5EDT", "CET-1CEST,M3.5.0,M10.5.0/3", "<+0330>-3:30"); UTC or GMT; a zone file in the
// zone folder (the database, `zoneFolder`), with or without a leading ':'; or an absolute path to
// a zone file.
bool isTimeZone(const std::string& value, const std::string& zoneFolder);

// The zone database's folder: TZDIR when it is set and not empty, else /usr/share/zoneinfo.
std::string zoneFolder();

// Reads TZ, once at start: a value that names no zone is a start-up failure. Notes the file that
// the zone comes from (the one TZ names, or /etc/localtime when TZ is not set), to be followed.
void startTimeZone();

// Looks at the zone file's identity when a second or more has passed since the last look, by the
// monotonic clock (`now`); when the file was replaced or changed, makes the C library read it
// again. TZ in the environment stays as it was. Does nothing before startTimeZone, or when the
// zone comes from no file.
void followTimeZone(std::chrono::steady_clock::time_point now);

// The same now.
void followTimeZone();
