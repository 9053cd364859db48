// Table files: no file is read yet, so no table side is ever registered and
// there is no block cache.
#include "tablebases/table_files.h"

void releaseTableFiles() {}

int registerTableFile(const char* directory, int id, int side) { return 0; }

int setTableCache(void* memory, size_t bytes) { return 0; }
