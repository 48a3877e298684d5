# cmake -DOUT=file -DFIRST=a -DSECOND=b -P ZrConcat.cmake: writes FIRST then SECOND into
# OUT, each followed by a line break.
file(READ ${FIRST} first)
file(READ ${SECOND} second)
file(WRITE ${OUT} "${first}\n${second}\n")
