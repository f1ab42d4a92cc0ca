#include "server/tables/cfgobj.h"
