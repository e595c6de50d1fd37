// A computing file that reads: what the layers check must refuse.
#include "read/roster_file.h"
