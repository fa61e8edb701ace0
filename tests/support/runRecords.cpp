/*
 * Parses a file line by line as JSON and lists or filters the records by their "record" member,
 * keeping their order.
 */
#include "support/runRecords.hpp"

#include <sstream>

#include "support/scratchFolder.hpp"

std::vector<nlohmann::json> recordsIn(const std::string& path) {
  std::vector<nlohmann::json> records;
  std::istringstream in(readFileBytes(path));
  for (std::string line; std::getline(in, line);) records.push_back(nlohmann::json::parse(line));
  return records;
}

std::string kindsOf(const std::vector<nlohmann::json>& records) {
  std::string kinds;
  // A record without the member shows as "?", so it keeps its place; recordsOf takes its kind as
  // empty.
  for (const nlohmann::json& record : records) kinds += record.value("record", "?") + " ";
  return kinds;
}

std::vector<nlohmann::json> recordsOf(const std::vector<nlohmann::json>& records,
                                      const std::string& kind) {
  std::vector<nlohmann::json> found;
  for (const nlohmann::json& record : records) {
    if (record.value("record", "") == kind) found.push_back(record);
  }
  return found;
}
