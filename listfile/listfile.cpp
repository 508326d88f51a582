// Not built yet: placeholders only.
#include "listfile/listfile.h"

namespace fennotra::listfile {

Entries decodeList(std::string_view) { throw LoadError("list file loading is not built yet"); }
Entries loadListFile(std::u16string_view) { throw LoadError("list file loading is not built yet"); }
std::u16string countCaption(std::size_t) { return {}; }

} // namespace fennotra::listfile
