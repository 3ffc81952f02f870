// VZI Utility: program entry.
#include <cstdio>

int main() {
  puts("VZI Utility");
  return 0;
}
