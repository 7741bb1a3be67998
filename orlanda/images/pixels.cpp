// pixels.cpp: (being written)
#include "pixels.h"
