// median_cut.cpp: (being written)
#include "median_cut.h"
