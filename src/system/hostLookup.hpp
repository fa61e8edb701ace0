#pragma once
#include <optional>
#include <string>
#include <vector>

#include "system/hostErrors.hpp"
#include "system/text.hpp"

// The host name of the entry of `directory` that is `name` without regard to case: the entry of
// exactly that name when there is one, else the first in byte order that differs from it only in
// case. None when there is no such entry, or when the directory may be searched but not listed
// and the exact name is missing. Other failures raise the action's error.
std::optional<std::string> findEntry(const std::string& directory, const std::string& name,
                                     HostAction action);

// Whether the host path, with its symbolic links followed, still lies on the drive of that root.
// Links that lead off the drive are refused rather than followed, so that no path leaves it.
bool staysOnDrive(const std::string& hostPath, const std::string& root);

// The host names of the directories that `names` lead to, from `start` (host names below the
// drive's root): "." stays, ".." goes up but never above the root, every other name must be a
// directory on the drive (error 76 otherwise, or the action's error for a host failure).
std::vector<std::string> walkDirectories(const std::string& root, std::vector<std::string> start,
                                         const std::vector<Text>& names, HostAction action);

// The directory names of a current directory as the drive table keeps it ("TELIX/SUB").
std::vector<std::string> splitRelative(const std::string& relative);
std::string joinRelative(const std::vector<std::string>& names);
