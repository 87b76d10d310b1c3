// Writes the bundled demo song: make_demo_song songs/DEMO.VSL
#include <cstdio>

#include "tools/demo_song.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo_song FILE\n");
    return 2;
  }
  std::vector<uint8_t> image = vorsel::demoSongImage();
  FILE* out = std::fopen(argv[1], "wb");
  // The tests run left to right, so nothing is written to a file that failed to open. Closing can
  // fail too, when buffered bytes are flushed.
  if (!out || std::fwrite(image.data(), 1, image.size(), out) != image.size() || std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
