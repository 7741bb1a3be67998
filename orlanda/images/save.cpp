// save.cpp: (being written)
#include "save.h"
