// load.cpp: (being written)
#include "load.h"
