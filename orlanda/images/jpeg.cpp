// jpeg.cpp: (being written)
#include "jpeg.h"
