>log.txt
PRINTF "%d %x %s\n",12,255,'abc'
LIST
NLIST
LIST
>>log.txt
PF 'more'
>
MLIST >macros.out
<macros.out
WAIT 3
BEL
HOME
CLS
LOCATE 3,4
PRMPT $
VER
