// Compiled with the platform's include path only: the first include must be found, the second not.
#include "platform/errors.h"

#include "album/settings.h"
