// Compiled against one layer only, this includes a header of a layer above it (WRONG_WAY), which
// must not be found: the test passes when the compiler says the file does not exist.
#include WRONG_WAY
