// make_demo_song SONG: writes the demo song (demo_song.cpp) as a ROL file.
#include <cstdio>
#include <string>

#include "demo/demo_song.h"
#include "demo/output_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo_song SONG\n");
    return 2;
  }
  std::string error;
  if (!demo::WriteOutputFile(argv[1], tools::WriteRol(demo::DemoSong()), &error)) {
    std::fprintf(stderr, "make_demo_song: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
