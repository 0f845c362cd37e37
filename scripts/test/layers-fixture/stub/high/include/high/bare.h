#include "Mid.h"
#include "Secret.h"
