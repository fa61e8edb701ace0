#pragma once
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// The record of runs (TARNWICK_LOG) as a test reads it back.

// Every line of the file, each one JSON: a line that is not (a half line) throws, and so fails
// the test. None for a missing file.
std::vector<nlohmann::json> recordsIn(const std::string& path);

// The records' kinds in their order, each followed by a blank: "launch command_end end ".
std::string kindsOf(const std::vector<nlohmann::json>& records);

// The records of one kind.
std::vector<nlohmann::json> recordsOf(const std::vector<nlohmann::json>& records,
                                      const std::string& kind);
