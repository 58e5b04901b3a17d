# The low library reaches up into the high one.
set(LAYERS low high)
set(FILES_low low/Low.h low/Low.cpp)
set(LINKS_low)
set(FILES_high high/High.h)
set(LINKS_high low)
