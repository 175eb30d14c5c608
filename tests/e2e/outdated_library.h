#pragma once
// An older library for a program to meet: a copy of the installed one whose
// function of the given name is gone (its name changed in the copy's symbol
// table), so that the copy still loads but lacks that one function.

#include <filesystem>
#include <string>

namespace e2e {

// Writes the copy of soname, found as the dynamic loader finds it, into dir
// under the same name; for LD_LIBRARY_PATH=dir. False, with the reason, when
// the library or the function cannot be found.
bool WriteLibraryLacking(const std::string& soname, const std::string& function,
                         const std::filesystem::path& dir, std::string* error);

}  // namespace e2e
