#include "tables/cfgobj.h"
