# Writes a C++ source holding a file's bytes: -DINPUT= -DOUTPUT= -DSYMBOL=
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" n)
math(EXPR size "${n} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT} "namespace zl {\nextern const unsigned char ${SYMBOL}[] = {${bytes} 0};\nextern const unsigned long ${SYMBOL}Size = ${size};\n}\n")
