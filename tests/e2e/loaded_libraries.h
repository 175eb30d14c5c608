#pragma once
// What a thumbnailer loads, read from the dynamic loader's own report
// (LD_DEBUG=libs on its standard error): a thumbnailer runs for every file a
// file manager shows, so it may load nothing beyond the C and C++ runtime and
// the PNG library with its zlib.

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>

namespace e2e {

inline std::set<std::string> LibrariesInitialised(const std::string& ld_debug_libs) {
  const std::regex init(R"(calling init: (\S+))");
  std::set<std::string> loaded;
  for (auto it = std::sregex_iterator(ld_debug_libs.begin(), ld_debug_libs.end(), init);
       it != std::sregex_iterator(); ++it) {
    loaded.insert((*it)[1]);
  }
  return loaded;
}

inline void ExpectOnlyRuntimeAndPng(const std::string& ld_debug_libs) {
  const std::regex allowed(
      R"(.*/(ld-linux[^/]*|lib(c|m|gcc_s|stdc\+\+|png16|z|pthread|dl|rt)\.so[.0-9]*)$)");
  const std::set<std::string> loaded = LibrariesInitialised(ld_debug_libs);
  EXPECT_TRUE(std::any_of(loaded.begin(), loaded.end(), [](const std::string& l) {
    return l.find("libpng16") != std::string::npos;
  }));
  for (const std::string& library : loaded) {
    EXPECT_TRUE(std::regex_match(library, allowed)) << library;
  }
}

}  // namespace e2e
