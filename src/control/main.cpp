#include "control/menu.h"
#include "field/field_tables.h"
#include "generation/code_store.h"

int main() {
  initStartupTables();
  allocateStoreDirectory();
  return mainMenu();
}
