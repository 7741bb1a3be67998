// clipboard.cpp: (being written)
#include "clipboard.h"
