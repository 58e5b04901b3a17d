# The high library links the low one without using it.
set(LAYERS low high)
set(FILES_low low/Low.h)
set(LINKS_low)
set(FILES_high high/High.h)
set(LINKS_high low)
