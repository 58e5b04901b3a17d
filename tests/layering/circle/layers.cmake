# Two libraries that link each other.
set(LAYERS low high)
set(FILES_low low/Low.h)
set(LINKS_low high)
set(FILES_high high/High.h)
set(LINKS_high low)
