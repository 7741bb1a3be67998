// smooth.cpp: (being written)
#include "smooth.h"
