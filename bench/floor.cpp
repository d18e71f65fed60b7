// The floor of a first screen: a static program that writes the bytes of a
// file (what skim sent the terminal for that screen) in one write, then waits
// for a key. Nothing a viewer does can come sooner than this; terminal_bench
// sets skim's first screen beside it.
//
//   floor BYTES_FILE
#include <fcntl.h>
#include <unistd.h>

namespace {

char g_bytes[1 << 20];

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const int fd = open(argv[1], O_RDONLY);
  if (fd < 0) return 1;
  ssize_t size = 0, n = 0;
  while (size < static_cast<ssize_t>(sizeof g_bytes) &&
         (n = read(fd, g_bytes + size, sizeof g_bytes - static_cast<size_t>(size))) > 0) {
    size += n;
  }
  close(fd);
  if (write(STDOUT_FILENO, g_bytes, static_cast<size_t>(size)) != size) return 1;
  char key;
  return read(STDIN_FILENO, &key, 1) < 0 ? 1 : 0;
}
