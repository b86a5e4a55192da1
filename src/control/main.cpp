#include "control/command_line.h"
#include "control/menu.h"

int main(int argc, char** argv) {
  if (argc > 1) return runCommandLine(argc, argv);
  return mainMenu();
}
