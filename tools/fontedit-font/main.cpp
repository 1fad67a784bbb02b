// fontedit-font: the editor's font files and the formats of the rest of the world.
#include <iostream>

#include "tools/fontedit-font/commands.h"

int main(int argc, char** argv) {
  return fontedit_font::Run(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                            std::cerr);
}
