// smooth.h: (being written)
#pragma once
