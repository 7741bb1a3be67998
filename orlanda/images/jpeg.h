// jpeg.h: (being written)
#pragma once
