// A showing file that names a header by a bare name.
#include "number_text.h"
