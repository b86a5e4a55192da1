#include <cstdio>

#include "field/field_tables.h"

int main() {
  initStartupTables();
  std::printf("\n\t Generating  Linear Codes (TESSERA v1.0 Mivoline first module)\n\n");
  return 0;
}
