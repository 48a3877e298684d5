// GCC 12 at -O3 reports -Wrestrict inside libstdc++'s string concatenation (a known false
// positive in the compiler, fixed in GCC 13). Including <string> first under a suppression
// silences it for those header lines only: the warning stays on for our own code.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#include <string>
#pragma GCC diagnostic pop
