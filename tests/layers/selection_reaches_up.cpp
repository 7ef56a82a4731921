// Compiled with the selection's include path only: the first include must be found, the second not.
#include "selection/picture_list.h"

#include "cli/options.h"
