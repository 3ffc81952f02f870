// placeholder
#include "disc_layout.h"
int ReadMdsFile(const char* path, DiscLayout* layout) {
  ResetLayout(layout, path);
  return 0;
}
