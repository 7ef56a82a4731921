// Compiled with the album's include path only: the first include must be found, the second not.
#include "album/settings.h"

#include "selection/picture_list.h"
