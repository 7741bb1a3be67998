// clipboard.h: (being written)
#pragma once
