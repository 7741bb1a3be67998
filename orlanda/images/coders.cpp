// coders.cpp: (being written)
#include "coders.h"
