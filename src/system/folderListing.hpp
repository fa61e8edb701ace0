#pragma once
#include <chrono>
#include <string>
#include <vector>

// The names in a host folder, read from the host again only when the folder has changed since it
// was last read: the look-ups of every launch go through the same few folders (the event's, the
// interpreter's), and reading a folder costs several times what asking whether it changed does.

// A folder whose times are this recent is read every time: a second change within the file
// system's timestamp granularity could leave its times as the first change set them.
constexpr std::chrono::seconds folderSettleTime{3};

// The names of the folder's entries, without "." and "..", in no particular order, as the folder
// holds them now. The errno of a folder that cannot be read (EACCES: it may be searched but not
// listed), else 0.
int listFolder(const std::string& directory, std::vector<std::string>& names);
