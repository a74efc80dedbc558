{PFX
PF 'x:%0'
}
PFX7
REPEAT{ a,b,c
IF{ 1
PF '[%0]'
}ELSE{
PF 'no'
}
}
FOR{ PF 'i',0,PF 's'
PF 'b'
}
DO{
PF 'once'
}WHILE 0
MLIST
KILL PFX
 trailing bytes after Ctrl-Z
