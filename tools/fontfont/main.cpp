// fontedit-font: the editor's font files and the formats of the rest of the world.
#include <iostream>

#include "tools/fontfont/commands.h"

int main(int argc, char** argv) {
  return fontconv::RunFontTool(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                               std::cerr);
}
