// Not built yet: placeholders only.
#include "runs/runs.h"

namespace fennotra::runs {

void copyRun(Host&) { throw RunError("the copy run is not built yet"); }
void deleteRun(Host&) { throw RunError("the delete run is not built yet"); }
std::u16string copyEntry(const std::u16string&, const std::u16string&) { return {}; }
std::u16string deleteEntry(const std::u16string&) { return {}; }

} // namespace fennotra::runs
