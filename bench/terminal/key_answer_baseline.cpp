// The floor for key latency through a pseudo-terminal: a program that puts its
// terminal in raw mode and answers every key it reads at once with a few bytes (the
// key and a step back), as little as any program can do for a key.
#include <termios.h>
#include <unistd.h>

int main() {
  termios modes{};
  if (tcgetattr(STDIN_FILENO, &modes) != 0) return 1;
  cfmakeraw(&modes);
  if (tcsetattr(STDIN_FILENO, TCSANOW, &modes) != 0) return 1;
  char keys[64];
  for (;;) {
    ssize_t n = read(STDIN_FILENO, keys, sizeof keys);
    if (n <= 0) return 0;
    char answer[] = {keys[0], '\b'};
    if (write(STDOUT_FILENO, answer, sizeof answer) != static_cast<ssize_t>(sizeof answer)) return 1;
  }
}
