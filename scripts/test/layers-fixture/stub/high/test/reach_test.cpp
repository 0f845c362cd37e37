#include "../../mid/src/Secret.h"
