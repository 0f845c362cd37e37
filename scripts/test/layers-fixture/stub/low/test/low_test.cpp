#include "helper/Helper.h"
